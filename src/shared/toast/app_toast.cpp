/*
 * Builds toast requests from the kind-specific calls and places every one top-center, except
 * warnings, which take a caller-chosen alignment. show emits requested before checking for a host,
 * so listeners see each request even when no host is set and the request is dropped.
 */
#include "shared/toast/app_toast.h"

namespace tavo {

void AppToast::info(const QString& title, std::optional<QString> description) {
    show({ToastKind::info, title, std::move(description), ToastAlignment::topCenter});
}

void AppToast::success(const QString& title, std::optional<QString> description) {
    show({ToastKind::success, title, std::move(description), ToastAlignment::topCenter});
}

void AppToast::warning(const QString& title, std::optional<QString> description, ToastAlignment alignment) {
    show({ToastKind::warning, title, std::move(description), alignment});
}

void AppToast::error(const QString& title, const QString& description) {
    show({ToastKind::error, title, description, ToastAlignment::topCenter});
}

void AppToast::show(ToastRequest request) {
    Q_EMIT requested(request);
    if (!host_)
        return;
    host_->show(request);
}

} // namespace tavo
