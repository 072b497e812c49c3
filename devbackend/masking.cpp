/*
 * Masks contact details for display. A trimmed phone of seven or more characters keeps its first
 * three and last four around "****". A shorter one keeps one character. An e-mail keeps its first
 * character and everything from '@'.
 */
#include "masking.h"

namespace tavo::devbackend {

QString Masking::phone(const QString& phone) {
    const QString number = phone.trimmed();
    if (number.size() >= 7)
        return number.left(3) + QStringLiteral("****") + number.right(4);
    if (number.isEmpty())
        return {};
    return number.left(1) + QStringLiteral("***");
}

QString Masking::email(const QString& email) {
    const QString address = email.trimmed();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return address.isEmpty() ? QString() : QStringLiteral("***");
    return address.left(1) + QStringLiteral("***") + address.mid(at);
}

} // namespace tavo::devbackend
