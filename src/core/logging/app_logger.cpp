#include "core/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tavo {

namespace {

constexpr qint64 kRotateSize = 5 * 1024 * 1024;
const QString kTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Records may come from any thread (a VPN worker, a pool thread); entries are written one at a
// time. Recursive, because writing an entry can itself log (Qt's own warnings).
std::recursive_mutex& dispatchMutex() {
    static auto& mutex = *new std::recursive_mutex();
    return mutex;
}

AppLogger::Listener& rootListener() {
    static AppLogger::Listener listener;
    return listener;
}

// The open log file; empty until initDesktopLogFile ran.
std::unique_ptr<QFile>& logFile() {
    static std::unique_ptr<QFile> file;
    return file;
}

void writeToLogFile(const LogRecord& record) {
    auto& file = logFile();
    if (!file)
        return;
    const QString entry = formatLogRecord(record, record.time.toString(kTimePattern)) + QLatin1Char('\n');
    file->write(entry.toUtf8());
    // Flushed per entry so that a crash leaves the entries that led up to it.
    file->flush();
}

void rotateLogIfNeeded(const QString& logPath, const QString& supportDirectory) {
    const QFileInfo info(logPath);
    if (!info.exists() || info.size() < kRotateSize)
        return;
    const QString previous = supportDirectory + QStringLiteral("/tavo.log.1");
    if (QFile::exists(previous) && !QFile::remove(previous))
        throw std::runtime_error("cannot remove " + previous.toStdString());
    if (!QFile::rename(logPath, previous))
        throw std::runtime_error("cannot rename " + logPath.toStdString() + " to " + previous.toStdString());
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const AppLogger& logger = AppLogger::forName(QStringLiteral("QtFramework"));
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        logger.debug(message);
        return;
    case QtWarningMsg:
        logger.warn(message);
        return;
    case QtCriticalMsg:
        logger.error(QStringLiteral("Qt critical error"), message);
        return;
    case QtFatalMsg:
        logger.error(QStringLiteral("Qt fatal error"), message);
        return;
    }
}

} // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::fine:
        return QStringLiteral("FINE");
    case LogLevel::warning:
        return QStringLiteral("WARNING");
    case LogLevel::severe:
        return QStringLiteral("SEVERE");
    case LogLevel::info:
        break;
    }
    return QStringLiteral("INFO");
}

AppLogger& AppLogger::forName(const QString& name) {
    // Loggers live for the whole process, past static destruction, so references handed out
    // (often kept in function-local statics) stay valid to the end.
    static auto& loggers = *new std::map<QString, std::unique_ptr<AppLogger>>();
    static auto& mutex = *new std::mutex();
    std::lock_guard lock(mutex);
    auto& logger = loggers[name];
    if (!logger)
        logger.reset(new AppLogger(name));
    return *logger;
}

void AppLogger::debug(const QString& message) const {
    log(LogLevel::fine, message, {}, {});
}
void AppLogger::info(const QString& message) const {
    log(LogLevel::info, message, {}, {});
}
void AppLogger::warn(const QString& message) const {
    log(LogLevel::warning, message, {}, {});
}
void AppLogger::error(const QString& message, std::optional<QString> error, std::optional<QString> stackTrace) const {
    log(LogLevel::severe, message, std::move(error), std::move(stackTrace));
}

void AppLogger::log(LogLevel level, const QString& message, std::optional<QString> error,
                    std::optional<QString> stackTrace) const {
    std::lock_guard lock(dispatchMutex());
    const auto& listener = rootListener();
    if (!listener)
        return;
    listener(LogRecord{level, message, name_, QDateTime::currentDateTime(), std::move(error), std::move(stackTrace)});
}

AppLogger::Listener AppLogger::setRootListener(Listener listener) {
    std::lock_guard lock(dispatchMutex());
    return std::exchange(rootListener(), std::move(listener));
}

QString formatLogRecord(const LogRecord& record, const QString& formattedTime) {
    const QString logger = record.loggerName.isEmpty() ? QStringLiteral("root") : record.loggerName;
    QString entry =
        QStringLiteral("%1 [%2] [%3] %4").arg(formattedTime, logLevelName(record.level), logger, record.message);
    if (record.error)
        entry += QStringLiteral("\nError: ") + *record.error;
    if (record.stackTrace)
        entry += QLatin1Char('\n') + *record.stackTrace;
    return entry;
}

void initDesktopLogFile(const QString& supportDirectory) {
    const QString logPath = supportDirectory + QStringLiteral("/tavo.log");
    rotateLogIfNeeded(logPath, supportDirectory);
    auto file = std::make_unique<QFile>(logPath);
    // Readable by the user alone, like the box files: the log tells who connected where and when.
    // A log left readable by an earlier version is closed up as well.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly) || !file->setPermissions(kOwnerOnly))
        throw std::runtime_error("cannot open " + logPath.toStdString() + ": " + file->errorString().toStdString());
    std::lock_guard lock(dispatchMutex());
    logFile() = std::move(file);
}

void configureLogging() {
    AppLogger::setRootListener(&writeToLogFile);
    // Qt calls the handler from whichever thread warns; the entries go through the same lock.
    qInstallMessageHandler(&qtMessageHandler);
}

} // namespace tavo
