/*
 * Formats each message as a local time stamp, a bracketed level and the text, then writes it to
 * stderr and to the optional sink under one mutex, so lines from concurrent threads never
 * interleave and the sink sees them in the same order as stderr.
 */
#include "backend_log.h"

#include <QDateTime>

#include <cstdio>

namespace tavo::devbackend {

BackendLog::BackendLog(std::function<void(const QString&)> sink) : sink_(std::move(sink)) {}

void BackendLog::info(const QString& message) {
    write("INFO", message);
}

void BackendLog::warning(const QString& message) {
    write("WARNING", message);
}

void BackendLog::write(const char* level, const QString& message) {
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                         QStringLiteral(" [") + QString::fromLatin1(level) + QStringLiteral("] ") + message;
    const std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    // An empty std::function sink is skipped, so a log built with the default argument writes to
    // stderr only.
    if (sink_)
        sink_(line);
}

} // namespace tavo::devbackend
