#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace tavo::devbackend {

// The backend's log: one time-stamped line per event on stderr, and to an optional sink.
// One-time codes are written here, since there is no SMS or mail gateway behind this backend.
class BackendLog {
public:
    explicit BackendLog(std::function<void(const QString&)> sink = {});

    void info(const QString& message);
    void warning(const QString& message);

private:
    void write(const char* level, const QString& message);

    std::function<void(const QString&)> sink_;
    std::mutex mutex_;
};

} // namespace tavo::devbackend
