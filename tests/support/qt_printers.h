/*
 * Makes GoogleTest print a QString quoted and a QStringList as a bracketed, comma-joined list, and
 * lets a QString be streamed as plain text.
 */
#pragma once

// Readable GoogleTest output for Qt values.
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
// Unquoted, so a QString can follow << in an assertion's failure message.
inline std::ostream& operator<<(std::ostream& os, const QString& text) {
    return os << text.toStdString();
}
