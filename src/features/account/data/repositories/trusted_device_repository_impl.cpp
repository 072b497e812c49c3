/*
 * Lists and removes the account's trusted devices through the trusted-device client. Each call
 * runs inside runGuard with an action label, and each returned message is mapped to one
 * TrustedDevice.
 */
#include "features/account/data/repositories/trusted_device_repository_impl.h"

#include "core/network/grpc/clients/trusted_device_user_service_client.h"
#include "features/account/data/mappers/trusted_device_info_mapper.h"

namespace tavo {

TrustedDeviceRepositoryImpl::TrustedDeviceRepositoryImpl(TrustedDeviceUserServiceClient& client,
                                                         const GrpcErrorMapper& errorMapper)
    : RepositoryGuardMixin(&errorMapper), client_(client) {}

QCoro::Task<QList<TrustedDevice>> TrustedDeviceRepositoryImpl::listMyTrustedDevices() {
    auto list = [this]() -> QCoro::Task<QList<TrustedDevice>> {
        const user::ListMyTrustedDevicesResponse response = co_await client_.listMyTrustedDevices({});
        QList<TrustedDevice> devices;
        // Reserved to the response size, since each message yields exactly one entity.
        devices.reserve(response.devices_size());
        // The backend's order is kept, and TrustedDevices relies on it to pick the first current
        // device.
        for (const user::TrustedDeviceInfo& device : response.devices())
            devices.append(TrustedDeviceInfoMapper::toEntity(device));
        co_return devices;
    };
    co_return co_await runGuard<QList<TrustedDevice>>(QStringLiteral("获取可信设备列表"), list);
}

QCoro::Task<void> TrustedDeviceRepositoryImpl::removeTrustedDevice(QString deviceId) {
    auto remove = [this, deviceId]() -> QCoro::Task<void> {
        user::RemoveTrustedDeviceRequest request;
        // Only the id is set on the request.
        request.set_device_id(deviceId.toStdString());
        co_await client_.removeTrustedDevice(std::move(request));
    };
    co_await runGuard<void>(QStringLiteral("移除可信设备"), remove);
}

} // namespace tavo
