#pragma once

#include <QString>

#include <optional>

namespace tavo {

// The field rules of the sign-in and change-password forms. Each returns the error text to show,
// or none when the value is acceptable; every value is trimmed first.
class FormValidators {
public:
    static constexpr int minPasswordLength = 6;
    static constexpr int maxPasswordLength = 20;

    static std::optional<QString> email(const QString& value);
    static std::optional<QString> password(const QString& value, int minLength = 6);
    static std::optional<QString> otp(const QString& value);

    // The change-password form: 6 to 20 characters each, the new one not the old one, the
    // confirmation equal to the new one.
    static std::optional<QString> oldPassword(const QString& value);
    static std::optional<QString> newPassword(const QString& value, const QString& oldPassword);
    static std::optional<QString> confirmPassword(const QString& value, const QString& newPassword);
};

// A mobile or fixed number typed after `dialCode`, judged by the standard international
// numbering metadata for the dial code's region.
std::optional<QString> validatePhoneNumber(const QString& value, const QString& dialCode);

} // namespace tavo
