/*
 * Serves the signed-in user's trusted-device list and device removal. Each handler runs inside
 * RpcStatus::guarded and first needs a trustedDevice admission; a refused admission's status is
 * returned as is. Listing copies the store's records into the response and marks the caller's own
 * device. Removal validates the id, refuses the calling device, and deletes the store record. Only
 * after a successful delete does it revoke that device's tokens.
 */
#include "trusted_device_user_service_impl.h"

#include "backend_log.h"
#include "backend_store.h"
#include "proto_time.h"
#include "rpc_status.h"
#include "session_guard.h"
#include "token_service.h"

namespace tavo::devbackend {

TrustedDeviceUserServiceImpl::TrustedDeviceUserServiceImpl(BackendCore& core) : core_(core) {}

grpc::Status TrustedDeviceUserServiceImpl::ListMyTrustedDevices(grpc::ServerContext* context,
                                                                const user::ListMyTrustedDevicesRequest*,
                                                                user::ListMyTrustedDevicesResponse* response) {
    // The full method path is what guarded logs on an exception and passes to the call sink.
    return RpcStatus::guarded(core_, context, "/user.TrustedDeviceUserService/ListMyTrustedDevices", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::trustedDevice);
        if (!admission.admitted())
            return admission.status;
        // The store is queried by the admitted user's id, so only that account's devices are
        // listed.
        for (const TrustedDeviceRecord& device : core_.store.trustedDevices(admission.user.id)) {
            user::TrustedDeviceInfo* info = response->add_devices();
            info->set_device_id(device.deviceId.toStdString());
            info->set_device_name(device.deviceName.toStdString());
            // Timestamps are set only when valid; an invalid QDateTime leaves the field unset
            // rather than sending a zero time.
            if (device.trustedAt.isValid())
                ProtoTime::fill(info->mutable_trusted_at(), device.trustedAt);
            if (device.lastSeenAt.isValid())
                ProtoTime::fill(info->mutable_last_seen_at(), device.lastSeenAt);
            info->set_last_ip_address(device.lastIpAddress.toStdString());
            // The session's device was already matched to the calling device by admit(), so this
            // flags the caller's own entry.
            info->set_is_current_device(device.deviceId == admission.session.deviceId);
            info->set_terminal_name(device.terminalName.toStdString());
            info->set_device_model(device.deviceModel.toStdString());
            info->set_device_platform(device.devicePlatform.toStdString());
            info->set_os_version(device.osVersion.toStdString());
        }
        return grpc::Status::OK;
    });
}

grpc::Status TrustedDeviceUserServiceImpl::RemoveTrustedDevice(grpc::ServerContext* context,
                                                               const user::RemoveTrustedDeviceRequest* request,
                                                               user::RemoveTrustedDeviceResponse*) {
    return RpcStatus::guarded(core_, context, "/user.TrustedDeviceUserService/RemoveTrustedDevice", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::trustedDevice);
        if (!admission.admitted())
            return admission.status;
        // The id is trimmed: " abc " becomes "abc", and an id of only spaces becomes empty and is
        // rejected with a BadRequest on device_id.
        const QString deviceId = QString::fromStdString(request->device_id()).trimmed();
        if (deviceId.isEmpty())
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "DEVICE_ID_MISSING", "device_id required",
                                    QStringLiteral("请选择要移除的设备"),
                                    {RpcStatus::badRequest("device_id", QStringLiteral("不能为空"))});
        // The caller cannot remove its own device here, so the device making the request keeps
        // both its trust record and its session.
        if (deviceId == admission.session.deviceId)
            return RpcStatus::error(grpc::StatusCode::FAILED_PRECONDITION, "CURRENT_DEVICE",
                                    "cannot remove the calling device", QStringLiteral("无法移除当前使用的设备"));
        // The store is asked with the caller's user id. A false result gives NOT_FOUND with a
        // ResourceInfo naming the id.
        if (!core_.store.removeTrustedDevice(admission.user.id, deviceId))
            return RpcStatus::error(
                grpc::StatusCode::NOT_FOUND, "DEVICE_NOT_FOUND", "no such trusted device", QStringLiteral("设备不存在"),
                {RpcStatus::resourceInfo("trusted_device", deviceId, QStringLiteral("not trusted"))});
        // Sessions open on the removed device end only once the store removal has succeeded.
        core_.tokens.revokeDevice(admission.user.id, deviceId);
        core_.log.info(QStringLiteral("trusted device %1 of %2 removed").arg(deviceId, admission.user.username));
        return grpc::Status::OK;
    });
}

} // namespace tavo::devbackend
