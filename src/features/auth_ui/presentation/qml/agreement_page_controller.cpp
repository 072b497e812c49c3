#include "agreement_page_controller.h"

#include "app/app_container.h"
#include "app/my_app.h"

namespace tavo {

void AgreementPageController::setApp(MyApp* app) {
    if (app_ == app)
        return;
    app_ = app;
    attach();
}

void AgreementPageController::setDocument(const QString& document) {
    if (document_ == document)
        return;
    document_ = document;
    attach();
}

AgreementDocumentNotifier* AgreementPageController::notifier() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    if (!container)
        return nullptr;
    if (document_ == QLatin1String("terms"))
        return &container->userAgreement;
    if (document_ == QLatin1String("privacy"))
        return &container->privacyAgreement;
    return nullptr;
}

void AgreementPageController::attach() {
    disconnect(connection_);
    if (AgreementDocumentNotifier* documents = notifier()) {
        connection_ = connect(documents, &StateNotifierBase::stateChanged, this, &AgreementPageController::changed);
        // The first page that needs the document fetches it; later pages read the cache.
        documents->start();
    }
    Q_EMIT appChanged();
    Q_EMIT changed();
}

QString AgreementPageController::status() const {
    const AgreementDocumentNotifier* documents = notifier();
    if (!documents || documents->state().isLoading())
        return QStringLiteral("loading");
    return documents->state().hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString AgreementPageController::title() const {
    const AgreementDocumentNotifier* documents = notifier();
    const QString fallback =
        document_ == QLatin1String("terms") ? QStringLiteral("用户协议") : QStringLiteral("隐私政策");
    if (!documents || !documents->state().hasData() || documents->state().value()->title.isEmpty())
        return fallback;
    return documents->state().value()->title;
}

QString AgreementPageController::content() const {
    const AgreementDocumentNotifier* documents = notifier();
    if (!documents || !documents->state().hasData())
        return {};
    return documents->state().value()->content;
}

void AgreementPageController::retry() {
    if (AgreementDocumentNotifier* documents = notifier())
        documents->retry();
}

} // namespace tavo
