/*
 * Runs the clear-logs confirmation as a coroutine that trigger starts without awaiting.
 */
#include "clear_logs_action.h"

namespace tavo {

void ClearLogsAction::trigger() {
    confirmAndClear();
}

QCoro::Task<void> ClearLogsAction::confirmAndClear() {
    QPointer<ClearLogsAction> alive(this);
    QPointer<ActivitiesNotifier> activities = activities_;
    if (!activities || !confirmation_)
        co_return;
    const std::optional<bool> answer = co_await showAppConfirmationDialog(
        *confirmation_, QStringLiteral("清空日志"), QStringLiteral("确定要清空所有日志吗？此操作不可恢复。"),
        QStringLiteral("清空"));
    // Both pointers are checked again, because either object can be destroyed while the dialog is
    // open. An empty answer counts the same as false.
    if (!alive || !activities || answer != true)
        co_return;
    co_await activities->clear();
}

} // namespace tavo
