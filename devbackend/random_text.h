#pragma once

#include <QString>

namespace tavo::devbackend {

// Texts drawn from the system's cryptographically secure random source.
class RandomText {
public:
    // Lower-case letters and digits.
    static QString alphanumeric(int length);
    static QString digits(int length);
    // `bytes` random bytes, base64url without padding (bearer tokens).
    static QString token(int bytes);
};

} // namespace tavo::devbackend
