#include "clear_logs_action.h"

#include "app/app_container.h"
#include "app/my_app.h"

namespace tavo {

void ClearLogsAction::trigger() {
    confirmAndClear();
}

QCoro::Task<void> ClearLogsAction::confirmAndClear() {
    QPointer<ClearLogsAction> alive(this);
    QPointer<MyApp> app = app_;
    if (!app || !app->container())
        co_return;
    const std::optional<bool> answer = co_await showAppConfirmationDialog(
        *app->confirmation(), QStringLiteral("清空日志"), QStringLiteral("确定要清空所有日志吗？此操作不可恢复。"),
        QStringLiteral("清空"));
    if (!alive || !app || !app->container() || answer != true)
        co_return;
    co_await app->container()->activities.clear();
}

} // namespace tavo
