/*
 * Declares the handler for public.PublicService. Its three overrides answer without checking a
 * session and read everything from the shared BackendCore.
 */
#pragma once

#include "backend_core.h"

#include "public/public.grpc.pb.h"

namespace tavo::devbackend {

// public.PublicService (C++ package public_): version check and the two agreements; no session.
class PublicServiceImpl final : public public_::PublicService::Service {
public:
    explicit PublicServiceImpl(BackendCore& core);

    grpc::Status CheckVersion(grpc::ServerContext* context, const public_::CheckVersionRequest* request,
                              public_::CheckVersionResponse* response) override;
    grpc::Status GetUserAgreement(grpc::ServerContext* context, const public_::GetUserAgreementRequest* request,
                                  public_::GetUserAgreementResponse* response) override;
    grpc::Status GetUserPrivacyAgreement(grpc::ServerContext* context,
                                         const public_::GetUserPrivacyAgreementRequest* request,
                                         public_::GetUserPrivacyAgreementResponse* response) override;

private:
    // Held by reference, so the BackendCore must outlive this service.
    BackendCore& core_;
};

} // namespace tavo::devbackend
