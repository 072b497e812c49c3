#pragma once

#include <qcoro/qcorotask.h>

namespace tavo {

class HostChannel;

// Registers the app as a login item through the host's settings channel. The stored setting is
// the source of truth: at start-up a missing registration is restored from it.
class LaunchAtStartupService {
public:
    explicit LaunchAtStartupService(HostChannel& settingsChannel) : channel_(settingsChannel) {}
    virtual ~LaunchAtStartupService() = default;

    // Restores the registration from the stored `autoStartOnBoot` setting.
    QCoro::Task<void> init(bool autoStartOnBoot);
    // Never fails: a failing check counts as not registered.
    QCoro::Task<bool> isEnabled();
    // Fails when the host reports a failure.
    QCoro::Task<void> setEnabled(bool enabled);

private:
    HostChannel& channel_;
};

} // namespace tavo
