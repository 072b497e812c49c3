/*
 * Classifies a trusted device by its platform string and renders it as a debug line.
 */
#include "features/account/domain/entities/trusted_device.h"

namespace tavo {

DeviceType TrustedDevice::deviceType() const {
    // Lowercased once, so every match below ignores case.
    const QString platform = devicePlatform.toLower();
    // The phone check comes first: "Android Tablet" contains android and comes out mobile.
    // "iPadOS" contains neither android nor ios, so it falls through to tablet, and an empty
    // platform ends as desktop.
    if (platform.contains(QLatin1String("android")) || platform.contains(QLatin1String("ios")))
        return DeviceType::mobile;
    if (platform.contains(QLatin1String("ipad")) || platform.contains(QLatin1String("tablet")))
        return DeviceType::tablet;
    return DeviceType::desktop;
}

QString TrustedDevice::toString() const {
    return QStringLiteral("TrustedDevice(deviceId: %1, deviceName: %2, trustedAt: %3, lastSeenAt: %4, "
                          "lastIpAddress: %5, isCurrentDevice: %6, terminalName: %7, deviceModel: %8, "
                          "devicePlatform: %9, osVersion: %10)")
        .arg(deviceId, deviceName, trustedAt.toIso8601(), lastSeenAt.toIso8601(), lastIpAddress,
             isCurrentDevice ? QStringLiteral("true") : QStringLiteral("false"), terminalName, deviceModel,
             devicePlatform, osVersion);
}

} // namespace tavo
