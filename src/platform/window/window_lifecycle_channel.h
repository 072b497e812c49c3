#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

// The window-lifecycle channel "com.tavo/window_lifecycle": the host calls into the app here when
// the user or the system asks the app to quit ("onTerminateRequest"), and waits for the answer.
// The app installs one handler; calls made while none is installed are answered with no value.
class WindowLifecycleChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method)>;

    static QString channelName() { return QStringLiteral("com.tavo/window_lifecycle"); }

    void setMethodCallHandler(Handler handler) { handler_ = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(handler_); }

    // The host's side: calls `method` on the app and waits for its answer.
    QCoro::Task<QVariant> call(QString method);

private:
    Handler handler_;
};

} // namespace tavo
