#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

// One entry of the sign-in form's dial-code menu.
struct CountryDialCode {
    QString name;
    QString dialCode;
    // The phone-number library's region code, used as the default region when parsing.
    QString region;
    bool operator==(const CountryDialCode&) const = default;
};

inline constexpr const char* defaultDialCode = "+86";

// The dial codes in menu order.
const QList<CountryDialCode>& countryCodes();

// The entry whose dial code equals `dialCode` exactly, or none.
std::optional<CountryDialCode> findCountryDialCode(const QString& dialCode);

} // namespace tavo
