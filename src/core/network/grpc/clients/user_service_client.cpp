/*
 * Sends user.UserService's GetMyProfile and ChangeMyPassword calls through
 * GrpcServiceClient::call, with the auth and logging interceptors attached and authCallOptions as
 * the default options. Neither path is in AuthInterceptor's bypass list, so an UNAUTHENTICATED
 * failure on either call leads to the shared token refresh and one replay.
 */
#include "core/network/grpc/clients/user_service_client.h"

#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/options/call_options_service.h"

namespace tavo {

UserServiceClient::UserServiceClient(GrpcChannel& channel, AuthInterceptor& auth, LoggingInterceptor& logging,
                                     const CallOptionsService& options)
    : GrpcServiceClient(channel, {&auth, &logging}, [&options] { return options.authCallOptions(); }) {}

QCoro::Task<user::GetMyProfileResponse> UserServiceClient::getMyProfile(user::GetMyProfileRequest request,
                                                                        std::optional<CallOptions> options) {
    co_return co_await call<user::GetMyProfileResponse>("/user.UserService/GetMyProfile", request, std::move(options));
}

QCoro::Task<user::ChangeMyPasswordResponse> UserServiceClient::changeMyPassword(user::ChangeMyPasswordRequest request,
                                                                                std::optional<CallOptions> options) {
    co_return co_await call<user::ChangeMyPasswordResponse>("/user.UserService/ChangeMyPassword", request,
                                                            std::move(options));
}

} // namespace tavo
