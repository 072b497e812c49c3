/*
 * Filters the history by identifier kind and renders the entries and the history as debug text.
 */
#include "features/auth_ui/domain/entities/login_history.h"

#include <QStringList>

namespace tavo {

QString LoginHistoryEntry::toString() const {
    return QStringLiteral("LoginHistoryEntry(identifier: %1, lastUsedAt: %2)")
        .arg(identifier, lastUsedAt.toLocalTime().toString(Qt::ISODateWithMs));
}

QList<LoginHistoryEntry> LoginHistory::emailEntries() const {
    QList<LoginHistoryEntry> result;
    // Both filters keep the stored order. An identifier containing '@' that also starts with '+'
    // lands in both lists, and one with neither lands in none.
    for (const auto& entry : entries)
        if (entry.isEmail())
            result.append(entry);
    return result;
}

QList<LoginHistoryEntry> LoginHistory::phoneEntries() const {
    QList<LoginHistoryEntry> result;
    for (const auto& entry : entries)
        if (entry.isPhone())
            result.append(entry);
    return result;
}

QString LoginHistory::toString() const {
    QStringList parts;
    for (const auto& entry : entries)
        parts.append(entry.toString());
    return QStringLiteral("LoginHistory(entries: [%1])").arg(parts.join(QStringLiteral(", ")));
}

} // namespace tavo
