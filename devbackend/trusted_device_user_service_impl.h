#pragma once

#include "backend_core.h"

#include "user/trusted_device.grpc.pb.h"

namespace tavo::devbackend {

// user.TrustedDeviceUserService: the account's trusted devices; removing one also ends the
// sessions open on it.
class TrustedDeviceUserServiceImpl final : public user::TrustedDeviceUserService::Service {
public:
    explicit TrustedDeviceUserServiceImpl(BackendCore& core);

    grpc::Status ListMyTrustedDevices(grpc::ServerContext* context, const user::ListMyTrustedDevicesRequest* request,
                                      user::ListMyTrustedDevicesResponse* response) override;
    grpc::Status RemoveTrustedDevice(grpc::ServerContext* context, const user::RemoveTrustedDeviceRequest* request,
                                     user::RemoveTrustedDeviceResponse* response) override;

private:
    BackendCore& core_;
};

} // namespace tavo::devbackend
