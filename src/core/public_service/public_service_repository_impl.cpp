/*
 * Fetches the two agreement documents through the public client, turning each response's agreement
 * into an AgreementDocument. Each fetch runs inside runGuard under a named operation, so failures
 * are handled by the guard mixin given the error mapper.
 */
#include "core/public_service/public_service_repository_impl.h"

#include "core/network/grpc/clients/public_service_client.h"

namespace tavo {

namespace {

// One template serves both response types, since each agreement exposes title() and content() as
// std::string.
template <typename Document>
AgreementDocument toEntity(const Document& document) {
    return {QString::fromStdString(document.title()), QString::fromStdString(document.content())};
}

} // namespace

// The mixin gets the mapper as a pointer; the client is kept by reference.
PublicServiceRepositoryImpl::PublicServiceRepositoryImpl(PublicServiceClient& client,
                                                         const GrpcErrorMapper& errorMapper)
    : RepositoryGuardMixin(&errorMapper), client_(client) {}

QCoro::Task<AgreementDocument> PublicServiceRepositoryImpl::getUserAgreement() {
    // The lambda captures this, so the repository must stay alive until the guarded task ends.
    auto fetch = [this]() -> QCoro::Task<AgreementDocument> {
        const public_::GetUserAgreementResponse response = co_await client_.getUserAgreement({});
        co_return toEntity(response.agreement());
    };
    // The label names the operation for the guard; the document only comes back when fetch
    // succeeds.
    co_return co_await runGuard<AgreementDocument>(QStringLiteral("获取用户协议"), fetch);
}

QCoro::Task<AgreementDocument> PublicServiceRepositoryImpl::getUserPrivacyAgreement() {
    auto fetch = [this]() -> QCoro::Task<AgreementDocument> {
        const public_::GetUserPrivacyAgreementResponse response = co_await client_.getUserPrivacyAgreement({});
        co_return toEntity(response.agreement());
    };
    co_return co_await runGuard<AgreementDocument>(QStringLiteral("获取隐私协议"), fetch);
}

} // namespace tavo
