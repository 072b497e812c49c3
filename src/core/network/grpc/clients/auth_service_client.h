/*
 * Declares the typed auth.AuthService client, with one awaitable method per remote method. Each
 * method takes its request by value and optional call options that default to none, and yields a
 * task that resolves to the response message.
 */
#pragma once

#include "core/network/grpc/clients/grpc_service_client.h"

#include "auth/auth.grpc.pb.h"

namespace tavo {

// Forward declarations are enough here, because the constructor takes these by reference and the
// source file includes their headers.
class AuthInterceptor;
class CallOptionsService;
class LoggingInterceptor;

// Client of auth.AuthService. It has no default call options: every call passes its own
// (public for the sign-in, one-time-code and refresh calls, authenticated for the others).
class AuthServiceClient final : public GrpcServiceClient {
public:
    // The base class keeps the channel by reference and the interceptors by pointer, so all three
    // must outlive the client.
    AuthServiceClient(GrpcChannel& channel, AuthInterceptor& auth, LoggingInterceptor& logging);

    // When options are left empty, the call goes out with default-built CallOptions, since this
    // client supplies no defaults.
    QCoro::Task<auth::LoginResponse> loginWithPassword(auth::LoginWithPasswordRequest request,
                                                       std::optional<CallOptions> options = {});
    QCoro::Task<auth::LoginResponse> loginWithOTP(auth::LoginWithOTPRequest request,
                                                  std::optional<CallOptions> options = {});
    QCoro::Task<auth::RequestLoginOTPByPhoneResponse>
    requestLoginOTPByPhone(auth::RequestLoginOTPByPhoneRequest request, std::optional<CallOptions> options = {});
    QCoro::Task<auth::RequestLoginOTPByEmailResponse>
    requestLoginOTPByEmail(auth::RequestLoginOTPByEmailRequest request, std::optional<CallOptions> options = {});
    QCoro::Task<auth::RequestDeviceTrustOTPByPhoneResponse>
    requestDeviceTrustOTPByPhone(auth::RequestDeviceTrustOTPByPhoneRequest request,
                                 std::optional<CallOptions> options = {});
    QCoro::Task<auth::RequestDeviceTrustOTPByEmailResponse>
    requestDeviceTrustOTPByEmail(auth::RequestDeviceTrustOTPByEmailRequest request,
                                 std::optional<CallOptions> options = {});
    QCoro::Task<auth::VerifyDeviceTrustResponse> verifyDeviceTrust(auth::VerifyDeviceTrustRequest request,
                                                                   std::optional<CallOptions> options = {});
    QCoro::Task<auth::ListSupportedMFAMethodsResponse>
    listSupportedMFAMethods(auth::ListSupportedMFAMethodsRequest request, std::optional<CallOptions> options = {});
    QCoro::Task<auth::RefreshTokenResponse> refreshToken(auth::RefreshTokenRequest request,
                                                         std::optional<CallOptions> options = {});
    QCoro::Task<auth::LogoutResponse> logout(auth::LogoutRequest request, std::optional<CallOptions> options = {});
};

} // namespace tavo
