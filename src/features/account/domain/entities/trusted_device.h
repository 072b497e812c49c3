#pragma once

#include "shared/entities/utc_instant.h"

#include <QString>

namespace tavo {

enum class DeviceType { desktop, tablet, mobile };

// One device that passed device verification for the account.
struct TrustedDevice {
    QString deviceId;
    QString deviceName;
    UtcInstant trustedAt;
    UtcInstant lastSeenAt;
    QString lastIpAddress;
    bool isCurrentDevice = false;
    QString terminalName;
    QString deviceModel;
    QString devicePlatform;
    QString osVersion;

    // By the platform's name: phones first, then tablets, everything else is a desktop.
    DeviceType deviceType() const;

    QString toString() const;
    bool operator==(const TrustedDevice&) const = default;
};

} // namespace tavo
