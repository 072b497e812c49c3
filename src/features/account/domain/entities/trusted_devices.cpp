/*
 * Builds the device list together with its current device, and derives copies that lack a given
 * device.
 */
#include "features/account/domain/entities/trusted_devices.h"

namespace tavo {

TrustedDevices TrustedDevices::loaded(QList<TrustedDevice> list) {
    TrustedDevices result;
    for (const TrustedDevice& device : list) {
        // Only the first flagged device counts; with none flagged the id stays std::nullopt and no
        // device is current.
        if (device.isCurrentDevice) {
            result.currentDeviceId = device.deviceId;
            break;
        }
    }
    result.devices = std::move(list);
    return result;
}

TrustedDevices TrustedDevices::removeDevice(const QString& id) const {
    // Asking to remove the current device returns an unchanged copy.
    if (isCurrentDevice(id))
        return *this;
    TrustedDevices result = *this;
    // Drops every entry with that id, not just the first.
    result.devices.removeIf([&](const TrustedDevice& device) { return device.deviceId == id; });
    return result;
}

} // namespace tavo
