/*
 * Backs the public-service repository with the gRPC client. Each method builds the protobuf
 * request, awaits the client and maps the protobuf response into the app's entity. All of this
 * runs inside runGuard under an operation label, with the guard mixin constructed from the given
 * error mapper.
 */
#include "core/public_service/data/repositories/public_service_repository_impl.h"

#include "core/network/grpc/clients/public_service_client.h"

namespace tavo {

namespace {

// Works for any document message with title() and content(), which covers both agreement
// responses.
template <typename Document>
AgreementDocument toEntity(const Document& document) {
    return {QString::fromStdString(document.title()), QString::fromStdString(document.content())};
}

} // namespace

PublicServiceRepositoryImpl::PublicServiceRepositoryImpl(PublicServiceClient& client,
                                                         const GrpcErrorMapper& errorMapper)
    : RepositoryGuardMixin(&errorMapper), client_(client) {}

QCoro::Task<CheckVersionResponse> PublicServiceRepositoryImpl::checkVersion(QString currentVersion, QString platform) {
    // Version and platform are captured by value, so the lambda owns its copies across the awaited
    // call.
    auto check = [this, currentVersion, platform]() -> QCoro::Task<CheckVersionResponse> {
        public_::CheckVersionRequest request;
        request.set_platform(platform.toStdString());
        request.set_current_version(currentVersion.toStdString());
        // The request is moved into the client call.
        const public_::CheckVersionResponse response = co_await client_.checkVersion(std::move(request));
        // Maps the response field by field; proto3 scalars the server left unset read as false or
        // empty text.
        co_return CheckVersionResponse{.hasUpdate = response.has_update(),
                                       .latestVersion = QString::fromStdString(response.latest_version()),
                                       .updateUrl = QString::fromStdString(response.update_url()),
                                       .releaseNotes = QString::fromStdString(response.release_notes()),
                                       .forceUpdate = response.force_update()};
    };
    co_return co_await runGuard<CheckVersionResponse>(QStringLiteral("检查版本更新"), check);
}

QCoro::Task<AgreementDocument> PublicServiceRepositoryImpl::getUserAgreement() {
    auto fetch = [this]() -> QCoro::Task<AgreementDocument> {
        // Both agreement calls send an empty request.
        const public_::GetUserAgreementResponse response = co_await client_.getUserAgreement({});
        // A response without an agreement yields protobuf's default submessage, so title and
        // content are empty.
        co_return toEntity(response.agreement());
    };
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
