/*
 * Declares the client of user.TrustedDeviceUserService, a final GrpcServiceClient with one
 * coroutine per method: listMyTrustedDevices and removeTrustedDevice. The constructor takes the
 * auth and logging interceptors and the call-options service; per-call options default to an empty
 * optional.
 */
#pragma once

#include "core/network/grpc/clients/grpc_service_client.h"

#include "user/trusted_device.grpc.pb.h"

namespace tavo {

class AuthInterceptor;
class CallOptionsService;
class LoggingInterceptor;

// Client of user.TrustedDeviceUserService; authenticated call options by default.
class TrustedDeviceUserServiceClient final : public GrpcServiceClient {
public:
    TrustedDeviceUserServiceClient(GrpcChannel& channel, AuthInterceptor& auth, LoggingInterceptor& logging,
                                   const CallOptionsService& options);

    QCoro::Task<user::ListMyTrustedDevicesResponse> listMyTrustedDevices(user::ListMyTrustedDevicesRequest request,
                                                                         std::optional<CallOptions> options = {});
    QCoro::Task<user::RemoveTrustedDeviceResponse> removeTrustedDevice(user::RemoveTrustedDeviceRequest request,
                                                                       std::optional<CallOptions> options = {});
};

} // namespace tavo
