/*
 * Runs the quit warning on two flags, open_ and disconnecting_: exec opens it and suspends until
 * closed is emitted. The three answers and the give-up timer all end in close, and a change of the
 * VPN notifier's state ends it only while a disconnect is pending.
 */
#include "core/desktop/vpn_active_warning_dialog.h"

#include <qcoro/qcorosignal.h>

namespace tavo {

VpnActiveWarningDialog::VpnActiveWarningDialog(VpnControl vpn) : vpn_(std::move(vpn)) {
    giveUp_.setSingleShot(true);
    giveUp_.setInterval(disconnectLimit);
    // The give-up timer ends the dialog with exit after five seconds even if the connection never
    // reaches idle or error.
    connect(&giveUp_, &QTimer::timeout, this, [this] { close(VpnWarningResult::exit); });
    connect(&vpn_.notifier, &StateNotifierBase::stateChanged, this, &VpnActiveWarningDialog::onVpnStateChanged);
}

QCoro::Task<VpnWarningResult> VpnActiveWarningDialog::exec() {
    if (!open_) {
        open_ = true;
        Q_EMIT openChanged();
    }
    co_return co_await qCoro(this, &VpnActiveWarningDialog::closed);
}

void VpnActiveWarningDialog::exitAnyway() {
    if (!open_ || disconnecting_)
        return;
    disconnecting_ = true;
    Q_EMIT disconnectingChanged();
    giveUp_.start();
    // The disconnect task is not awaited; its outcome arrives through the notifier's stateChanged.
    vpn_.disconnect();
}

void VpnActiveWarningDialog::onVpnStateChanged() {
    if (!disconnecting_)
        return;
    const auto state = vpn_.notifier.state();
    if (state == vpn::VpnState::idle || state == vpn::VpnState::error)
        close(VpnWarningResult::exit);
}

void VpnActiveWarningDialog::close(VpnWarningResult result) {
    // Later calls do nothing, so a timeout or a state change after an answer has no effect.
    if (!open_)
        return;
    giveUp_.stop();
    open_ = false;
    if (disconnecting_) {
        disconnecting_ = false;
        Q_EMIT disconnectingChanged();
    }
    Q_EMIT openChanged();
    // closed is emitted last, after both properties are reset, so a waiter resumed from exec sees
    // a closed dialog.
    Q_EMIT closed(result);
}

} // namespace tavo
