#pragma once

#include "features/account/domain/entities/trusted_device.h"

#include <QList>

#include <optional>

namespace tavo {

// The account's trusted devices in the backend's order, and which of them the app runs on.
struct TrustedDevices {
    QList<TrustedDevice> devices;
    std::optional<QString> currentDeviceId;

    // The current device is the first one flagged as current.
    static TrustedDevices loaded(QList<TrustedDevice> list);

    bool isCurrentDevice(const QString& id) const { return currentDeviceId == id; }
    // Without the devices of that id; the current device is never removed.
    TrustedDevices removeDevice(const QString& id) const;

    bool operator==(const TrustedDevices&) const = default;
};

} // namespace tavo
