/*
 * Runs one shared yes/no dialog at a time: exec queues behind an open dialog, fills the fields QML
 * reads, then waits for closed, which close emits once per opening.
 */
#include "shared/dialogs/confirmation_dialog.h"

#include "core/utils/signal_wait.h"

namespace tavo {

QCoro::Task<std::optional<bool>> ConfirmationDialog::exec(QString title, QString content, QString confirmLabel,
                                                          BarrierDismissible barrier) {
    // A dialog that goes while open (the app quitting) answers "dismissed"; nothing of it is touched then.
    while (open_) {
        // A loop, since one close wakes every queued caller and the first to resume reopens the
        // dialog.
        const auto closedBefore = co_await waitForSignal(this, &ConfirmationDialog::closed);
        if (!closedBefore)
            co_return std::nullopt;
    }
    title_ = std::move(title);
    content_ = std::move(content);
    confirmLabel_ = std::move(confirmLabel);
    barrier_ = barrier;
    open_ = true;
    Q_EMIT changed();
    const std::optional<std::optional<bool>> answer = co_await waitForSignal(this, &ConfirmationDialog::closed);
    co_return answer.value_or(std::nullopt);
}

void ConfirmationDialog::tapOutside() {
    if (barrier_ == BarrierDismissible::yes)
        close(std::nullopt);
}

void ConfirmationDialog::close(std::optional<bool> result) {
    if (!open_)
        return;
    // Cleared before the signals so resumed callers see the dialog closed.
    open_ = false;
    Q_EMIT changed();
    Q_EMIT closed(result);
}

} // namespace tavo
