/*
 * String rules of the sign-in forms; any tab value other than email is treated as the phone tab.
 */
#include "features/auth_ui/domain/auth_form_rules.h"

namespace tavo {

QString AuthFormRules::sentIdentifier(AuthTab tab, const QString& dialCode, const QString& number,
                                      const QString& email) {
    if (tab == AuthTab::email)
        return email.trimmed();
    // No separator: dial code "+1" with number " 555 " gives "+1555".
    return dialCode + number.trimmed();
}

QString AuthFormRules::rememberedIdentifier(AuthTab tab, const QString& dialCode, const QString& number,
                                            const QString& email) {
    if (tab == AuthTab::email)
        return email.trimmed();
    // The remembered form keeps a dash, "+1-555", which splitRememberedPhone undoes.
    return dialCode + QLatin1Char('-') + number.trimmed();
}

std::optional<std::pair<QString, QString>> AuthFormRules::splitRememberedPhone(const QString& identifier) {
    const qsizetype dash = identifier.indexOf(QLatin1Char('-'));
    // indexOf gives -1 when there is no dash and 0 when the dash comes first; both are rejected.
    // The number part may be empty, as in "+1-".
    if (dash <= 0)
        return std::nullopt;
    return std::pair{identifier.left(dash), identifier.mid(dash + 1)};
}

bool AuthFormRules::canSubmit(const QString& identifier, const QString& secret, bool authLoading) {
    return !identifier.trimmed().isEmpty() && !secret.trimmed().isEmpty() && !authLoading;
}

} // namespace tavo
