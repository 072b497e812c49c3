/*
 * Fetches one of the two agreement documents through the repository. The kind fixed at
 * construction picks both the fetch and the notifier's name.
 */
#include "core/public_service/application/agreement_document_notifier.h"

#include "core/public_service/domain/repositories/public_service_repository.h"

namespace tavo {

AgreementDocumentNotifier::AgreementDocumentNotifier(StateContainer& container, PublicServiceRepository& repository,
                                                     AgreementKind kind)
    : AsyncNotifier(container, kind == AgreementKind::userAgreement ? QStringLiteral("UserAgreementNotifier")
                                                                    : QStringLiteral("PrivacyAgreementNotifier")),
      repository_(repository), kind_(kind) {}

void AgreementDocumentNotifier::retry() {
    // Retry is just rebuild; the fetch itself is build() below.
    rebuild();
}

QCoro::Task<AgreementDocument> AgreementDocumentNotifier::build() {
    // Any kind other than userAgreement falls through to the privacy agreement.
    if (kind_ == AgreementKind::userAgreement)
        co_return co_await repository_.getUserAgreement();
    co_return co_await repository_.getUserPrivacyAgreement();
}

} // namespace tavo
