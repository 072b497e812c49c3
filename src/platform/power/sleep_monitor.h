#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tavo {

// The machine going to sleep and waking up again, as logind announces it on the system bus
// (org.freedesktop.login1.Manager's PrepareForSleep signal). No delay lock is taken: nothing has
// to happen before the machine sleeps; what matters is checking the tunnel at once on waking.
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    explicit SleepMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    // Starts listening; false when there is no system bus to listen on.
    bool start();

Q_SIGNALS:
    void aboutToSleep();
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
};

} // namespace tavo
