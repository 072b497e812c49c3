#include "shared/dialogs/confirmation_dialog.h"

#include <qcoro/qcorosignal.h>

namespace tavo {

QCoro::Task<std::optional<bool>> ConfirmationDialog::exec(QString title, QString content, QString confirmLabel,
                                                          BarrierDismissible barrier) {
    while (open_)
        co_await qCoro(this, &ConfirmationDialog::closed);
    title_ = std::move(title);
    content_ = std::move(content);
    confirmLabel_ = std::move(confirmLabel);
    barrier_ = barrier;
    open_ = true;
    Q_EMIT changed();
    co_return co_await qCoro(this, &ConfirmationDialog::closed);
}

void ConfirmationDialog::tapOutside() {
    if (barrier_ == BarrierDismissible::yes)
        close(std::nullopt);
}

void ConfirmationDialog::close(std::optional<bool> result) {
    if (!open_)
        return;
    open_ = false;
    Q_EMIT changed();
    Q_EMIT closed(result);
}

} // namespace tavo
