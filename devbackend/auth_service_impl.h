/*
 * Declares the handler for auth.AuthService. It keeps one reference to the shared BackendCore and
 * reaches the store, tokens, codes and session guard only through it. The ten public overrides are
 * the RPC entry points; the private helpers hold the code-request and code-failure handling that
 * several of them share.
 */
#pragma once

#include "backend_core.h"
#include "backend_session.h"
#include "otp_service.h"

#include "auth/auth.grpc.pb.h"

namespace tavo::devbackend {

// auth.AuthService: password and one-time-code sign-in, device trust by one-time code, token
// refresh and sign-out. A password sign-in on a device the account does not trust yet gives an
// UNTRUSTED session that can only verify the device; a one-time-code sign-in proves the phone
// or mailbox and trusts the device at once.
class AuthServiceImpl final : public auth::AuthService::Service {
public:
    // Only a reference is kept, so the core must outlive the service.
    explicit AuthServiceImpl(BackendCore& core);

    grpc::Status LoginWithPassword(grpc::ServerContext* context, const auth::LoginWithPasswordRequest* request,
                                   auth::LoginResponse* response) override;
    grpc::Status LoginWithOTP(grpc::ServerContext* context, const auth::LoginWithOTPRequest* request,
                              auth::LoginResponse* response) override;
    grpc::Status RequestLoginOTPByPhone(grpc::ServerContext* context,
                                        const auth::RequestLoginOTPByPhoneRequest* request,
                                        auth::RequestLoginOTPByPhoneResponse* response) override;
    grpc::Status RequestLoginOTPByEmail(grpc::ServerContext* context,
                                        const auth::RequestLoginOTPByEmailRequest* request,
                                        auth::RequestLoginOTPByEmailResponse* response) override;
    grpc::Status RequestDeviceTrustOTPByPhone(grpc::ServerContext* context,
                                              const auth::RequestDeviceTrustOTPByPhoneRequest* request,
                                              auth::RequestDeviceTrustOTPByPhoneResponse* response) override;
    grpc::Status RequestDeviceTrustOTPByEmail(grpc::ServerContext* context,
                                              const auth::RequestDeviceTrustOTPByEmailRequest* request,
                                              auth::RequestDeviceTrustOTPByEmailResponse* response) override;
    grpc::Status VerifyDeviceTrust(grpc::ServerContext* context, const auth::VerifyDeviceTrustRequest* request,
                                   auth::VerifyDeviceTrustResponse* response) override;
    grpc::Status ListSupportedMFAMethods(grpc::ServerContext* context,
                                         const auth::ListSupportedMFAMethodsRequest* request,
                                         auth::ListSupportedMFAMethodsResponse* response) override;
    grpc::Status RefreshToken(grpc::ServerContext* context, const auth::RefreshTokenRequest* request,
                              auth::RefreshTokenResponse* response) override;
    grpc::Status Logout(grpc::ServerContext* context, const auth::LogoutRequest* request,
                        auth::LogoutResponse* response) override;

private:
    // Selects which bound contact and which log label a code request uses.
    enum class Channel { sms, email };

    // knownAccount decides only whether the issued code is logged; the status returned depends on
    // rate limiting alone.
    grpc::Status _requestLoginCode(const QString& key, const QString& destination, Channel channel, bool knownAccount);
    // Requires an admitted session and keys the code by that session's user and device.
    grpc::Status _requestDeviceTrustCode(grpc::ServerContext& context, Channel channel);
    // Static because it only maps a failed verdict to a status and needs no core.
    static grpc::Status _codeFailure(OtpService::Verdict verdict);

    BackendCore& core_;
};

} // namespace tavo::devbackend
