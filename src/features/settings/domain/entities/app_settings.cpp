/*
 * Builds changed copies of AppSettings and a readable text of every field. The enum names used in
 * that text come from two local helpers.
 */
#include "features/settings/domain/entities/app_settings.h"

namespace tavo {

namespace {
// The system case breaks out to the common return, so any value outside the enumeration also
// prints as "system".
const char* name(AppThemePreference theme) {
    switch (theme) {
    case AppThemePreference::light:
        return "light";
    case AppThemePreference::dark:
        return "dark";
    case AppThemePreference::system:
        break;
    }
    return "system";
}

// As with the theme, an unknown value falls through to "ask".
const char* name(CloseActionPreference action) {
    switch (action) {
    case CloseActionPreference::minimizeToTray:
        return "minimizeToTray";
    case CloseActionPreference::exit:
        return "exit";
    case CloseActionPreference::ask:
        break;
    }
    return "ask";
}
} // namespace

// The copy starts from *this, so closeAction is carried over unchanged. Each other field changes
// only when its optional is set. For example, Changes{.dtlsEnabled = false} alters only
// dtlsEnabled.
AppSettings AppSettings::copyWith(const Changes& changes) const {
    AppSettings next = *this;
    next.theme = changes.theme.value_or(theme);
    next.dtlsEnabled = changes.dtlsEnabled.value_or(dtlsEnabled);
    next.autoStartOnBoot = changes.autoStartOnBoot.value_or(autoStartOnBoot);
    next.userAgreementAccepted = changes.userAgreementAccepted.value_or(userAgreementAccepted);
    // Only a present value replaces ignoredVersion; an empty optional leaves the old one in place.
    if (changes.ignoredVersion)
        next.ignoredVersion = changes.ignoredVersion;
    return next;
}

// The defaults print as "AppSettings(theme: AppThemePreference.system, dtlsEnabled: true,
// closeAction: CloseActionPreference.ask, autoStartOnBoot: false, userAgreementAccepted: false,
// ignoredVersion: null)".
QString AppSettings::toString() const {
    return QStringLiteral("AppSettings(theme: AppThemePreference.%1, dtlsEnabled: %2, closeAction: "
                          "CloseActionPreference.%3, autoStartOnBoot: %4, userAgreementAccepted: %5, "
                          "ignoredVersion: %6)")
        .arg(QLatin1String(name(theme)), dtlsEnabled ? "true" : "false", QLatin1String(name(closeAction)),
             autoStartOnBoot ? "true" : "false", userAgreementAccepted ? "true" : "false",
             ignoredVersion.value_or(QStringLiteral("null")));
}

} // namespace tavo
