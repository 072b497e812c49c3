/*
 * Turns a log level into its lowercase name and maps the library's numeric progress level onto a
 * LogLevel. Both functions return a value for every input, falling back to trace.
 */
#include "core/vpn/domain/entities/log_level.h"

namespace tavo::vpn {

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::trace:
        return QStringLiteral("trace");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an int.
    return QStringLiteral("trace");
}

LogLevel logLevelFromProgress(int level) {
    switch (level) {
    case 0:
        return LogLevel::error;
    case 1:
        return LogLevel::info;
    case 2:
        return LogLevel::debug;
    // Example: a progress level of 3, or of -1, takes this branch and becomes trace.
    default:
        return LogLevel::trace;
    }
}

} // namespace tavo::vpn
