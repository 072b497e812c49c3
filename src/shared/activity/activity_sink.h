#pragma once

#include <QString>

namespace tavo {

// Where guarded actions record their outcome: the activity log. Recording never fails.
class ActivitySink {
public:
    virtual ~ActivitySink() = default;
    virtual void info(const QString& message) = 0;
    virtual void success(const QString& message) = 0;
    virtual void warning(const QString& message) = 0;
    virtual void error(const QString& message) = 0;
};

} // namespace tavo
