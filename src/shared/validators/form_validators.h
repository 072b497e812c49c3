#pragma once

#include <QString>

#include <optional>

namespace tavo {

// The sign-in forms' field rules. Each returns the error text to show, or none when the value
// is acceptable; every value is trimmed first.
class FormValidators {
public:
    static std::optional<QString> email(const QString& value);
    static std::optional<QString> password(const QString& value, int minLength = 6);
    static std::optional<QString> otp(const QString& value);
};

// A mobile or fixed number typed after `dialCode`, judged by the standard international
// numbering metadata for the dial code's region.
std::optional<QString> validatePhoneNumber(const QString& value, const QString& dialCode);

} // namespace tavo
