#include "platform/power/sleep_monitor.h"

namespace tavo {

SleepMonitor::SleepMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

bool SleepMonitor::start() {
    if (!bus_.isConnected())
        return false;
    // Only logind itself is heard: the bus checks the sender against the name's owner.
    return bus_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
}

void SleepMonitor::onPrepareForSleep(bool sleeping) {
    if (sleeping)
        Q_EMIT aboutToSleep();
    else
        Q_EMIT resumed();
}

} // namespace tavo
