#pragma once

#include <QString>

namespace tavo::devbackend {

// SHA-512 crypt(3) hashes ("$6$" + salt + "$" + hash): the users' stored passwords and the
// lines of the ocserv password file.
class PasswordHasher {
public:
    // Throws std::runtime_error when the C library cannot hash.
    static QString hash(const QString& password);
    static bool verify(const QString& password, const QString& hash);
};

} // namespace tavo::devbackend
