#pragma once

#include <QString>

namespace tavo::devbackend {

// How phone numbers and e-mail addresses are shown back to the user: enough to recognise, not
// enough to read off ("138****8000", "d***@tavo.test").
class Masking {
public:
    static QString phone(const QString& phone);
    static QString email(const QString& email);
};

} // namespace tavo::devbackend
