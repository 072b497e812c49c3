/*
 * Holds the fixed dial-code menu and looks entries up by code. The list is built once, on first
 * use, and returned by reference. The lookup walks it in order and returns the first exact match.
 */
#include "core/config/country_codes.h"

namespace tavo {

const QList<CountryDialCode>& countryCodes() {
    static const QList<CountryDialCode> codes = {
        {QStringLiteral("中国"), QStringLiteral("+86"), QStringLiteral("CN")},
        {QStringLiteral("中国香港"), QStringLiteral("+852"), QStringLiteral("HK")},
        {QStringLiteral("中国澳门"), QStringLiteral("+853"), QStringLiteral("MO")},
        {QStringLiteral("中国台湾"), QStringLiteral("+886"), QStringLiteral("TW")},
    };
    return codes;
}

std::optional<CountryDialCode> findCountryDialCode(const QString& dialCode) {
    for (const CountryDialCode& entry : countryCodes()) {
        // Matching is exact: "86" without the plus, or "+86 " with a space, finds nothing.
        if (entry.dialCode == dialCode)
            return entry;
    }
    return std::nullopt;
}

} // namespace tavo
