#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tavo {

enum class LogLevel { fine, info, warning, severe };

QString logLevelName(LogLevel level);

// One record of the logging facility.
struct LogRecord {
    LogLevel level = LogLevel::info;
    QString message;
    QString loggerName;
    QDateTime time;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

// A named logger. Loggers with the same name are the same logger; every record goes to the
// root's listeners (one file writer in the app). Safe to use from any thread; entries are
// written whole, one at a time.
class AppLogger {
public:
    static AppLogger& forName(const QString& name);

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warn(const QString& message) const;
    void error(const QString& message, std::optional<QString> error = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt) const;

    const QString& name() const { return name_; }

    // Root listener; at most one is installed (configureLogging). Returns the previous one.
    using Listener = std::function<void(const LogRecord&)>;
    static Listener setRootListener(Listener listener);

private:
    explicit AppLogger(QString name) : name_(std::move(name)) {}
    void log(LogLevel level, const QString& message, std::optional<QString> error,
             std::optional<QString> stackTrace) const;

    QString name_;
};

// "yyyy-MM-dd HH:mm:ss.SSS [LEVEL] [logger] message", then "\nError: ..." and "\n<stack>" when present.
QString formatLogRecord(const LogRecord& record, const QString& formattedTime);

// Rotates "tavo.log" to "tavo.log.1" when it has reached 5 MiB, then opens it for appending.
// Throws std::runtime_error when the file cannot be rotated or opened.
void initDesktopLogFile(const QString& supportDirectory);

// From here on every record of every logger reaches the log file (dropped while no file is open);
// Qt's own warnings and errors are logged through the logger "QtFramework".
void configureLogging();

} // namespace tavo
