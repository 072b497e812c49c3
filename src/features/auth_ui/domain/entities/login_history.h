#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace tavo {

// One identifier (phone number with dial code, or e-mail address) that led to a sign-in.
// Two entries are equal when their identifiers are equal; the time is ignored.
struct LoginHistoryEntry {
    QString identifier;
    // The sign-in's time in UTC; shown in local time.
    QDateTime lastUsedAt;

    bool isEmail() const { return identifier.contains(QLatin1Char('@')); }
    bool isPhone() const { return identifier.startsWith(QLatin1Char('+')); }
    QString toString() const;
    bool operator==(const LoginHistoryEntry& other) const { return identifier == other.identifier; }
};

// The remembered identifiers, most recent first.
struct LoginHistory {
    QList<LoginHistoryEntry> entries;

    QList<LoginHistoryEntry> emailEntries() const;
    QList<LoginHistoryEntry> phoneEntries() const;
    QString toString() const;
    bool operator==(const LoginHistory&) const = default;
};

} // namespace tavo
