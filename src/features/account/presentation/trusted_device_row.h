#pragma once

#include "features/account/domain/entities/trusted_devices.h"

#include <QList>
#include <QString>

namespace tavo {

// What one row of the trusted-device list shows: the picture, the name, either the "本机" badge
// or a delete button, the description and the last-seen line.
struct TrustedDeviceRow {
    QString deviceId;
    QString image;
    QString displayName;
    bool isCurrent = false;
    QString description;
    QString lastSeen;

    static QList<TrustedDeviceRow> rows(const TrustedDevices& devices, UtcInstant now = UtcInstant::now());
    bool operator==(const TrustedDeviceRow&) const = default;
};

} // namespace tavo
