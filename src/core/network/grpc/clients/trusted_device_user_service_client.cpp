/*
 * Sends the two unary calls of user.TrustedDeviceUserService, listing the user's trusted devices
 * and removing one, through GrpcServiceClient::call. The client is given both the auth and the
 * logging interceptor, and its default options come from authCallOptions, so a call refused as
 * unauthenticated can be refreshed and replayed by AuthInterceptor.
 */
#include "core/network/grpc/clients/trusted_device_user_service_client.h"

#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/options/call_options_service.h"

namespace tavo {

// The interceptors are passed as addresses and the lambda captures options by reference, so all
// three have to outlive the client's use of them.
TrustedDeviceUserServiceClient::TrustedDeviceUserServiceClient(GrpcChannel& channel, AuthInterceptor& auth,
                                                               LoggingInterceptor& logging,
                                                               const CallOptionsService& options)
    : GrpcServiceClient(channel, {&auth, &logging}, [&options] { return options.authCallOptions(); }) {}

QCoro::Task<user::ListMyTrustedDevicesResponse>
TrustedDeviceUserServiceClient::listMyTrustedDevices(user::ListMyTrustedDevicesRequest request,
                                                     std::optional<CallOptions> options) {
    co_return co_await call<user::ListMyTrustedDevicesResponse>("/user.TrustedDeviceUserService/ListMyTrustedDevices",
                                                                request, std::move(options));
}

QCoro::Task<user::RemoveTrustedDeviceResponse>
TrustedDeviceUserServiceClient::removeTrustedDevice(user::RemoveTrustedDeviceRequest request,
                                                    std::optional<CallOptions> options) {
    co_return co_await call<user::RemoveTrustedDeviceResponse>("/user.TrustedDeviceUserService/RemoveTrustedDevice",
                                                               request, std::move(options));
}

} // namespace tavo
