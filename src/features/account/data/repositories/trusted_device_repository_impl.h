/*
 * Declares the repository that serves trusted devices through the TrustedDeviceUserService client.
 */
#pragma once

#include "features/account/domain/repositories/trusted_device_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

// Declared rather than included, since only a reference is held here.
class TrustedDeviceUserServiceClient;

// The trusted devices through the backend's TrustedDeviceUserService, on the authenticated client.
class TrustedDeviceRepositoryImpl final : public TrustedDeviceRepository, private RepositoryGuardMixin {
public:
    TrustedDeviceRepositoryImpl(TrustedDeviceUserServiceClient& client, const GrpcErrorMapper& errorMapper);

    QCoro::Task<QList<TrustedDevice>> listMyTrustedDevices() override;
    QCoro::Task<void> removeTrustedDevice(QString deviceId) override;

private:
    // Held by reference, so the client must outlive the repository.
    TrustedDeviceUserServiceClient& client_;
};

} // namespace tavo
