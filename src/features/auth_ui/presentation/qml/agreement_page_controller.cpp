/*
 * Presents an agreement document notifier's state to a QML page. Binding the notifier connects its
 * stateChanged to changed and starts it. Every read property re-derives from the notifier's
 * current state. The document key only chooses the fallback title.
 */
#include "agreement_page_controller.h"

namespace tavo {

void AgreementPageController::setNotifier(AgreementDocumentNotifier* notifier) {
    if (notifier_ == notifier)
        return;
    // Only the old notifier's connections to this controller are dropped, so it stops driving this
    // page.
    if (notifier_)
        disconnect(notifier_, nullptr, this, nullptr);
    notifier_ = notifier;
    if (notifier_) {
        connect(notifier_, &StateNotifierBase::stateChanged, this, &AgreementPageController::changed);
        // The first page that needs the document fetches it; later pages read the cache.
        notifier_->start();
    }
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void AgreementPageController::setDocument(const QString& document) {
    if (document_ == document)
        return;
    document_ = document;
    // Both signals fire because the fallback title depends on the document key.
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

QString AgreementPageController::status() const {
    const AgreementDocumentNotifier* documents = notifier_;
    // Having no notifier reads as loading.
    if (!documents || documents->state().isLoading())
        return QStringLiteral("loading");
    return documents->state().hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString AgreementPageController::title() const {
    const AgreementDocumentNotifier* documents = notifier_;
    // Any key other than "terms" gets the other default title.
    const QString fallback =
        document_ == QLatin1String("terms") ? QStringLiteral("用户协议") : QStringLiteral("隐私政策");
    // The fallback also covers a loaded document whose title is empty.
    if (!documents || !documents->state().hasData() || documents->state().value()->title.isEmpty())
        return fallback;
    return documents->state().value()->title;
}

QString AgreementPageController::content() const {
    const AgreementDocumentNotifier* documents = notifier_;
    // Empty while loading or after a failure.
    if (!documents || !documents->state().hasData())
        return {};
    return documents->state().value()->content;
}

void AgreementPageController::retry() {
    if (notifier_)
        notifier_->retry();
}

} // namespace tavo
