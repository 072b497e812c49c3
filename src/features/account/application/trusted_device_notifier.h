#pragma once

#include "core/state/async_notifier.h"
#include "features/account/domain/entities/trusted_devices.h"
#include "shared/mixins/notifier_guard_mixin.h"

namespace tavo {

class TrustedDeviceRepository;

// The account's trusted devices while a screen shows them: fetched when the first viewer comes,
// forgotten when the last one goes. Removing a device drops its row without a new fetch; the
// device the app runs on is never removed.
class TrustedDeviceNotifier final : public AsyncNotifier<TrustedDevices>, private NotifierGuardMixin {
    Q_OBJECT
public:
    TrustedDeviceNotifier(StateContainer& container, TrustedDeviceRepository& repository, ActivitySink& activity,
                          AppToast& toast);

    // A screen showing the devices comes and goes.
    void addViewer();
    void removeViewer();

    QCoro::Task<TrustedDevices> fetchTrustedDevices();
    // Single attempts started by the user; the outcome is the state.
    QCoro::Task<void> loadDevices();
    QCoro::Task<void> refreshDevices() { return loadDevices(); }
    // True when the device is gone from the list.
    QCoro::Task<bool> removeTrustedDevice(QString deviceId);

    // The texts of one row.
    static QString formatDateTime(UtcInstant time, UtcInstant now = UtcInstant::now());
    static QString getLocationFromIp(const QString& ip);
    static QString getDeviceLocationInfo(const TrustedDevice& device);
    static QString getDeviceDescription(const TrustedDevice& device);
    static QString getDeviceDisplayName(const TrustedDevice& device);

protected:
    QCoro::Task<TrustedDevices> build() override;

private:
    TrustedDeviceRepository& repository_;
    int viewers_ = 0;
};

} // namespace tavo
