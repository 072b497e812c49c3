/*
 * Sends the three unary calls of public.PublicService through the shared GrpcServiceClient base.
 * Each method names the full method path and the response type, and hands the request and the
 * optional per-call options to call. The client is built with only the logging interceptor, so
 * these calls get no token refresh or replay.
 */
#include "core/network/grpc/clients/public_service_client.h"

#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/options/call_options_service.h"

namespace tavo {

// The lambda captures options by reference, so the CallOptionsService has to outlive every use of
// it by this client.
PublicServiceClient::PublicServiceClient(GrpcChannel& channel, LoggingInterceptor& logging,
                                         const CallOptionsService& options)
    : GrpcServiceClient(channel, {&logging}, [&options] { return options.publicCallOptions(); }) {}

// Every method passes its options on unchanged; an empty optional leaves the choice of options to
// call.
QCoro::Task<public_::CheckVersionResponse> PublicServiceClient::checkVersion(public_::CheckVersionRequest request,
                                                                             std::optional<CallOptions> options) {
    co_return co_await call<public_::CheckVersionResponse>("/public.PublicService/CheckVersion", request,
                                                           std::move(options));
}

QCoro::Task<public_::GetUserAgreementResponse>
PublicServiceClient::getUserAgreement(public_::GetUserAgreementRequest request, std::optional<CallOptions> options) {
    co_return co_await call<public_::GetUserAgreementResponse>("/public.PublicService/GetUserAgreement", request,
                                                               std::move(options));
}

QCoro::Task<public_::GetUserPrivacyAgreementResponse>
PublicServiceClient::getUserPrivacyAgreement(public_::GetUserPrivacyAgreementRequest request,
                                             std::optional<CallOptions> options) {
    co_return co_await call<public_::GetUserPrivacyAgreementResponse>("/public.PublicService/GetUserPrivacyAgreement",
                                                                      request, std::move(options));
}

} // namespace tavo
