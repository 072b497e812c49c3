/*
 * Three RPCs that admit no session, each wrapped in RpcStatus::guarded under its full method name.
 * CheckVersion compares the client's version with the stored release record for its platform. The
 * two agreement calls copy a stored AgreementRecord into the response through fill.
 */
#include "public_service_impl.h"

#include "backend_log.h"
#include "backend_store.h"
#include "proto_time.h"
#include "rpc_status.h"

#include <QVersionNumber>

namespace tavo::devbackend {

namespace {

// Both agreement responses carry documents with the same setters, so one template fills either.
// updated_at stays unset when the stored time is invalid.
template <typename Document>
void fill(Document* document, const AgreementRecord& agreement) {
    document->set_title(agreement.title.toStdString());
    document->set_content(agreement.content.toStdString());
    document->set_version(agreement.version);
    if (agreement.updatedAt.isValid())
        ProtoTime::fill(document->mutable_updated_at(), agreement.updatedAt);
    document->set_updated_by(agreement.updatedBy.toStdString());
}

} // namespace

PublicServiceImpl::PublicServiceImpl(BackendCore& core) : core_(core) {}

grpc::Status PublicServiceImpl::CheckVersion(grpc::ServerContext* context, const public_::CheckVersionRequest* request,
                                             public_::CheckVersionResponse* response) {
    return RpcStatus::guarded(core_, context, "/public.PublicService/CheckVersion", [&] {
        const QString platform = QString::fromStdString(request->platform());
        const QString current = QString::fromStdString(request->current_version()).trimmed();
        const std::optional<VersionRecord> record = core_.store.version(platform);
        // With no record for the platform the answer is "no update", and the latest version echoes
        // the client's trimmed version. The URL, notes and force flag stay at their defaults.
        if (!record) {
            response->set_has_update(false);
            response->set_latest_version(current.toStdString());
            return grpc::Status::OK;
        }
        // A version that does not parse compares as the oldest one.
        const QVersionNumber currentNumber = QVersionNumber::fromString(current);
        // QVersionNumber compares segment by segment as numbers: "1.2" against latest "1.10"
        // compares 2 with 10, so an update is offered.
        const bool hasUpdate = currentNumber < QVersionNumber::fromString(record->latestVersion);
        response->set_has_update(hasUpdate);
        response->set_latest_version(record->latestVersion.toStdString());
        response->set_update_url(record->updateUrl.toStdString());
        response->set_release_notes(record->releaseNotes.toStdString());
        // Forcing needs both an update and a current version below the minimum. For example,
        // current 1.0, minimum 1.1 and latest 2.0 give has_update and force_update. An empty
        // minimum parses to a null version that nothing is below, so it never forces.
        response->set_force_update(hasUpdate && currentNumber < QVersionNumber::fromString(record->minimumVersion));
        return grpc::Status::OK;
    });
}

grpc::Status PublicServiceImpl::GetUserAgreement(grpc::ServerContext* context, const public_::GetUserAgreementRequest*,
                                                 public_::GetUserAgreementResponse* response) {
    return RpcStatus::guarded(core_, context, "/public.PublicService/GetUserAgreement", [&] {
        fill(response->mutable_agreement(), core_.store.userAgreement());
        return grpc::Status::OK;
    });
}

grpc::Status PublicServiceImpl::GetUserPrivacyAgreement(grpc::ServerContext* context,
                                                        const public_::GetUserPrivacyAgreementRequest*,
                                                        public_::GetUserPrivacyAgreementResponse* response) {
    return RpcStatus::guarded(core_, context, "/public.PublicService/GetUserPrivacyAgreement", [&] {
        fill(response->mutable_agreement(), core_.store.privacyAgreement());
        return grpc::Status::OK;
    });
}

} // namespace tavo::devbackend
