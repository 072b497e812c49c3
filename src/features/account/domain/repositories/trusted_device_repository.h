#pragma once

#include "features/account/domain/entities/trusted_device.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tavo {

// The account's trusted devices at the backend.
class TrustedDeviceRepository {
public:
    virtual ~TrustedDeviceRepository() = default;
    // In the backend's order.
    virtual QCoro::Task<QList<TrustedDevice>> listMyTrustedDevices() = 0;
    // Also ends the sessions open on that device.
    virtual QCoro::Task<void> removeTrustedDevice(QString deviceId) = 0;
};

} // namespace tavo
