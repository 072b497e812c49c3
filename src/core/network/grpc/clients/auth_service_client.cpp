/*
 * Forwards each auth.AuthService method to the shared call path of GrpcServiceClient. Every method
 * names its full gRPC path, hands over its request and any caller options, and awaits the typed
 * response. Each call passes through the auth interceptor, then the logging interceptor, then the
 * channel. This client gives no default options, so a call carries exactly the options the caller
 * passes, or default-built CallOptions when none are passed.
 */
#include "core/network/grpc/clients/auth_service_client.h"

#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/options/call_options_service.h"

namespace tavo {

// The list order is the chain order: auth sees the call first, and logging sees what auth passes
// on. With no third argument the defaults stay empty.
AuthServiceClient::AuthServiceClient(GrpcChannel& channel, AuthInterceptor& auth, LoggingInterceptor& logging)
    : GrpcServiceClient(channel, {&auth, &logging}) {}

// The request is taken by value and lives in this coroutine's frame, which the UnaryCall refers to
// while the call is suspended.
QCoro::Task<auth::LoginResponse> AuthServiceClient::loginWithPassword(auth::LoginWithPasswordRequest request,
                                                                      std::optional<CallOptions> options) {
    // The path is a string literal, so the pointer stays valid as a key in the channel's table of
    // registered methods.
    co_return co_await call<auth::LoginResponse>("/auth.AuthService/LoginWithPassword", request, std::move(options));
}

QCoro::Task<auth::LoginResponse> AuthServiceClient::loginWithOTP(auth::LoginWithOTPRequest request,
                                                                 std::optional<CallOptions> options) {
    co_return co_await call<auth::LoginResponse>("/auth.AuthService/LoginWithOTP", request, std::move(options));
}

QCoro::Task<auth::RequestLoginOTPByPhoneResponse>
AuthServiceClient::requestLoginOTPByPhone(auth::RequestLoginOTPByPhoneRequest request,
                                          std::optional<CallOptions> options) {
    // The response type is named explicitly because call<> cannot deduce it from its arguments;
    // call<> default-builds the response, the call fills it, and it is returned.
    co_return co_await call<auth::RequestLoginOTPByPhoneResponse>("/auth.AuthService/RequestLoginOTPByPhone", request,
                                                                  std::move(options));
}

QCoro::Task<auth::RequestLoginOTPByEmailResponse>
AuthServiceClient::requestLoginOTPByEmail(auth::RequestLoginOTPByEmailRequest request,
                                          std::optional<CallOptions> options) {
    co_return co_await call<auth::RequestLoginOTPByEmailResponse>("/auth.AuthService/RequestLoginOTPByEmail", request,
                                                                  std::move(options));
}

QCoro::Task<auth::RequestDeviceTrustOTPByPhoneResponse>
AuthServiceClient::requestDeviceTrustOTPByPhone(auth::RequestDeviceTrustOTPByPhoneRequest request,
                                                std::optional<CallOptions> options) {
    co_return co_await call<auth::RequestDeviceTrustOTPByPhoneResponse>(
        "/auth.AuthService/RequestDeviceTrustOTPByPhone", request, std::move(options));
}

QCoro::Task<auth::RequestDeviceTrustOTPByEmailResponse>
AuthServiceClient::requestDeviceTrustOTPByEmail(auth::RequestDeviceTrustOTPByEmailRequest request,
                                                std::optional<CallOptions> options) {
    co_return co_await call<auth::RequestDeviceTrustOTPByEmailResponse>(
        "/auth.AuthService/RequestDeviceTrustOTPByEmail", request, std::move(options));
}

QCoro::Task<auth::VerifyDeviceTrustResponse>
AuthServiceClient::verifyDeviceTrust(auth::VerifyDeviceTrustRequest request, std::optional<CallOptions> options) {
    co_return co_await call<auth::VerifyDeviceTrustResponse>("/auth.AuthService/VerifyDeviceTrust", request,
                                                             std::move(options));
}

QCoro::Task<auth::ListSupportedMFAMethodsResponse>
AuthServiceClient::listSupportedMFAMethods(auth::ListSupportedMFAMethodsRequest request,
                                           std::optional<CallOptions> options) {
    co_return co_await call<auth::ListSupportedMFAMethodsResponse>("/auth.AuthService/ListSupportedMFAMethods", request,
                                                                   std::move(options));
}

QCoro::Task<auth::RefreshTokenResponse> AuthServiceClient::refreshToken(auth::RefreshTokenRequest request,
                                                                        std::optional<CallOptions> options) {
    co_return co_await call<auth::RefreshTokenResponse>("/auth.AuthService/RefreshToken", request, std::move(options));
}

QCoro::Task<auth::LogoutResponse> AuthServiceClient::logout(auth::LogoutRequest request,
                                                            std::optional<CallOptions> options) {
    // The call is awaited here rather than call<>'s task being returned directly, so the request
    // parameter stays in this frame until the reply arrives.
    co_return co_await call<auth::LogoutResponse>("/auth.AuthService/Logout", request, std::move(options));
}

} // namespace tavo
