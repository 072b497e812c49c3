/*
 * Checks sign-in form fields, each returning the error text to show or nothing when the value is
 * acceptable. Every check runs on the trimmed value, and an empty value gets its own prompt before
 * any format check. Phone numbers are prefixed with the dial code, then parsed and validated with
 * libphonenumber for the dial code's region.
 */
#include "shared/validators/form_validators.h"

#include "core/config/country_codes.h"

#include <QRegularExpression>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace tavo {

std::optional<QString> FormValidators::email(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QStringLiteral("请输入用户邮箱");
    if (!pattern.match(text).hasMatch())
        return QStringLiteral("无效的邮箱账号，请重试");
    return std::nullopt;
}

std::optional<QString> FormValidators::password(const QString& value, int minLength) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QStringLiteral("请输入密码");
    // Length counts UTF-16 code units of the trimmed text, so surrounding spaces never count
    // toward minLength.
    if (text.size() < minLength)
        return QStringLiteral("密码长度不能少于%1位").arg(minLength);
    return std::nullopt;
}

std::optional<QString> FormValidators::otp(const QString& value) {
    // ASCII digits only: \d would also accept other scripts' digits.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4,6}$"));
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QStringLiteral("请输入验证码");
    if (!pattern.match(text).hasMatch())
        return QStringLiteral("请输入4-6位数字验证码");
    return std::nullopt;
}

std::optional<QString> validatePhoneNumber(const QString& value, const QString& dialCode) {
    const QString number = value.trimmed();
    if (number.isEmpty())
        return QStringLiteral("请输入手机号码");
    const QString invalid = QStringLiteral("无效的手机号码，请重试");
    const std::optional<CountryDialCode> country = findCountryDialCode(dialCode);
    // An unknown dial code gets the same text as a malformed number.
    if (!country)
        return invalid;

    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    // The dial code is prepended so the number is read with its country prefix, while the region
    // serves as the parsing default.
    const std::string text = (country->dialCode + number).toStdString();
    if (util.Parse(text, country->region.toStdString(), &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return invalid;
    if (!util.IsValidNumber(parsed))
        return invalid;
    return std::nullopt;
}

} // namespace tavo
