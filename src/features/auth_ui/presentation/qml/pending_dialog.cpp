#include "pending_dialog.h"

#include <qcoro/qcorosignal.h>

namespace tavo {

void PendingDialog::show() {
    if (open_)
        return;
    open_ = true;
    Q_EMIT openChanged();
}

QCoro::Task<bool> PendingDialog::exec() {
    show();
    const bool yes = co_await qCoro(this, &PendingDialog::answered);
    co_return yes;
}

void PendingDialog::answer(bool yes) {
    if (!open_)
        return;
    open_ = false;
    Q_EMIT openChanged();
    Q_EMIT answered(yes);
}

} // namespace tavo
