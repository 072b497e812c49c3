#pragma once

#include "core/public_service/domain/entities/agreement_document.h"
#include "core/state/async_notifier.h"

namespace tavo {

class PublicServiceRepository;

// One cached agreement document: fetched when a page first needs it (start()), then kept for the
// life of the app. A failing fetch is retried by the container's policy before it shows.
class AgreementDocumentNotifier : public AsyncNotifier<AgreementDocument> {
    Q_OBJECT
public:
    AgreementDocumentNotifier(StateContainer& container, PublicServiceRepository& repository, AgreementKind kind);

    AgreementKind kind() const { return kind_; }
    // Discards the cached document (or failure) and fetches it again; call after start().
    void retry();

protected:
    QCoro::Task<AgreementDocument> build() override;

private:
    PublicServiceRepository& repository_;
    AgreementKind kind_;
};

} // namespace tavo
