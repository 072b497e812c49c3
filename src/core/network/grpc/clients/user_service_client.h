/*
 * Declares the user.UserService client: a final GrpcServiceClient with coroutine methods for
 * reading the profile and changing the password, built from a channel, the auth and logging
 * interceptors and the call-options service.
 */
#pragma once

#include "core/network/grpc/clients/grpc_service_client.h"

#include "user/user.grpc.pb.h"

namespace tavo {

class AuthInterceptor;
class CallOptionsService;
class LoggingInterceptor;

// Client of user.UserService; authenticated call options by default.
class UserServiceClient final : public GrpcServiceClient {
public:
    UserServiceClient(GrpcChannel& channel, AuthInterceptor& auth, LoggingInterceptor& logging,
                      const CallOptionsService& options);

    QCoro::Task<user::GetMyProfileResponse> getMyProfile(user::GetMyProfileRequest request,
                                                         std::optional<CallOptions> options = {});
    QCoro::Task<user::ChangeMyPasswordResponse> changeMyPassword(user::ChangeMyPasswordRequest request,
                                                                 std::optional<CallOptions> options = {});
};

} // namespace tavo
