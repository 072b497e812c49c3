#include "shared/validators/form_validators.h"

namespace tavo {

namespace {

bool hasPasswordLength(const QString& trimmed) {
    return trimmed.size() >= FormValidators::minPasswordLength && trimmed.size() <= FormValidators::maxPasswordLength;
}

} // namespace

std::optional<QString> FormValidators::oldPassword(const QString& value) {
    if (!hasPasswordLength(value.trimmed()))
        return QStringLiteral("请输入6-20位密码，需区分大小写");
    return std::nullopt;
}

std::optional<QString> FormValidators::newPassword(const QString& value, const QString& oldPassword) {
    const QString trimmed = value.trimmed();
    if (!hasPasswordLength(trimmed))
        return QStringLiteral("请输入新的6-20位密码");
    if (trimmed == oldPassword.trimmed())
        return QStringLiteral("新密码不能与旧密码相同");
    return std::nullopt;
}

std::optional<QString> FormValidators::confirmPassword(const QString& value, const QString& newPassword) {
    const QString trimmed = value.trimmed();
    if (!hasPasswordLength(trimmed))
        return QStringLiteral("请再次输入6-20位密码");
    if (trimmed != newPassword.trimmed())
        return QStringLiteral("两次输入的密码不一致");
    return std::nullopt;
}

} // namespace tavo
