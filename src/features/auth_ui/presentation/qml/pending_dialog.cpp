#include "pending_dialog.h"

#include "core/utils/signal_wait.h"

namespace tavo {

void PendingDialog::show() {
    if (open_)
        return;
    open_ = true;
    Q_EMIT openChanged();
}

QCoro::Task<bool> PendingDialog::exec() {
    show();
    // A dialog that goes while open (the app quitting) answers no.
    const std::optional<bool> yes = co_await waitForSignal(this, &PendingDialog::answered);
    co_return yes.value_or(false);
}

void PendingDialog::answer(bool yes) {
    if (!open_)
        return;
    open_ = false;
    Q_EMIT openChanged();
    Q_EMIT answered(yes);
}

} // namespace tavo
