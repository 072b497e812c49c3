/*
 * Declares the client of public.PublicService: a final GrpcServiceClient whose three coroutine
 * methods each return a task of the matching response message. It is built from the channel, a
 * logging interceptor and the call-options service; AuthInterceptor is only forward-declared and
 * is not taken by the constructor.
 */
#pragma once

#include "core/network/grpc/clients/grpc_service_client.h"

#include "public/public.grpc.pb.h"

namespace tavo {

class AuthInterceptor;
class CallOptionsService;
class LoggingInterceptor;

// Client of public.PublicService; public call options by default, no AuthInterceptor.
class PublicServiceClient final : public GrpcServiceClient {
public:
    PublicServiceClient(GrpcChannel& channel, LoggingInterceptor& logging, const CallOptionsService& options);

    QCoro::Task<public_::CheckVersionResponse> checkVersion(public_::CheckVersionRequest request,
                                                            std::optional<CallOptions> options = {});
    QCoro::Task<public_::GetUserAgreementResponse> getUserAgreement(public_::GetUserAgreementRequest request,
                                                                    std::optional<CallOptions> options = {});
    QCoro::Task<public_::GetUserPrivacyAgreementResponse>
    getUserPrivacyAgreement(public_::GetUserPrivacyAgreementRequest request, std::optional<CallOptions> options = {});
};

} // namespace tavo
