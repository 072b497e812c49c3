/*
 * Forwards the upgrade dialog to the host set with setDialogHost, or logs and completes at once
 * when none is set.
 */
#include "core/public_service/public_service.h"

#include "core/logging/app_logger.h"

namespace tavo {

QCoro::Task<void> PublicService::openUpgradeDialog(UpgradeDialogContent content, std::function<void()> onIgnore) {
    if (!host_) {
        AppLogger::forName(QStringLiteral("PublicService"))
            .debug(QStringLiteral("Cannot show upgrade dialog: context is null"));
        co_return;
    }
    // Awaiting the host keeps this task pending until the dialog closes.
    co_await host_->show(std::move(content), std::move(onIgnore));
}

} // namespace tavo
