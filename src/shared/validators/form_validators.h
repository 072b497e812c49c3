#pragma once

#include <QString>

#include <optional>

namespace tavo {

// The password rules of the change-password form. Each answers the text to show under the
// field, or none when the value passes; every input is trimmed first.
class FormValidators {
public:
    static constexpr int minPasswordLength = 6;
    static constexpr int maxPasswordLength = 20;

    static std::optional<QString> oldPassword(const QString& value);
    static std::optional<QString> newPassword(const QString& value, const QString& oldPassword);
    static std::optional<QString> confirmPassword(const QString& value, const QString& newPassword);
};

} // namespace tavo
