/*
 * Builds the display rows of the trusted-device list from the domain list, one row per device in
 * the same order, using the notifier's static helpers for the name, the description and the parts
 * of the last-seen line.
 */
#include "features/account/presentation/trusted_device_row.h"

#include "features/account/application/trusted_device_notifier.h"

namespace tavo {

namespace {

QString imageOf(DeviceType type) {
    switch (type) {
    case DeviceType::mobile:
        return QStringLiteral("assets/images/mobile.png");
    case DeviceType::tablet:
        return QStringLiteral("assets/images/tablet.png");
    // Desktop and any unlisted value share the desktop picture through the return after the
    // switch.
    case DeviceType::desktop:
        break;
    }
    return QStringLiteral("assets/images/desktop.png");
}

} // namespace

QList<TrustedDeviceRow> TrustedDeviceRow::rows(const TrustedDevices& devices, UtcInstant now) {
    QList<TrustedDeviceRow> result;
    result.reserve(devices.devices.size());
    for (const TrustedDevice& device : devices.devices) {
        result.append(TrustedDeviceRow{
            .deviceId = device.deviceId,
            .image = imageOf(device.deviceType()),
            .displayName = TrustedDeviceNotifier::getDeviceDisplayName(device),
            .isCurrent = devices.isCurrentDevice(device.deviceId),
            .description = TrustedDeviceNotifier::getDeviceDescription(device),
            .lastSeen = TrustedDeviceNotifier::formatDateTime(device.lastSeenAt, now) + QStringLiteral(" | ") +
                        TrustedDeviceNotifier::getDeviceLocationInfo(device),
        });
    }
    return result;
}

} // namespace tavo
