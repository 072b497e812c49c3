#include "features/account/application/sign_out_action.h"

#include "core/auth/application/auth_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"

#include <qcoro/qcorosignal.h>

namespace tavo {

bool SignOutAction::isVpnActive(vpn::VpnState state) {
    using vpn::VpnState;
    // `authenticating` and `authenticated` lie between connecting and connected: a tunnel is
    // being set up or is already up.
    return state == VpnState::connected || state == VpnState::connecting || state == VpnState::authenticating ||
           state == VpnState::authenticated;
}

SignOutPrompt SignOutAction::prompt(bool vpnActive) {
    return SignOutPrompt{
        .title = QStringLiteral("提示"),
        .content = vpnActive
                       ? QStringLiteral("退出登录将断开 TAVO 网络，需要重新登录才能继续使用 TAVO 服务，确定退出吗？")
                       : QStringLiteral("退出后需要重新登录才能继续使用 TAVO 服务。"),
        .confirmLabel = QStringLiteral("确认退出"),
    };
}

QCoro::Task<bool> SignOutAction::run(Confirm confirm, StillShown stillShown) {
    const bool vpnActive = isVpnActive(vpn_.state());
    const bool confirmed = co_await confirm(prompt(vpnActive));
    if (!confirmed || !stillShown())
        co_return false;
    if (vpnActive)
        co_await disconnected();
    co_await auth_.logout();
    co_return true;
}

QCoro::Task<void> SignOutAction::disconnected() {
    co_await vpn_.disconnect();
    // The disconnect returns once the engine has been told to stop; the tunnel is down, its
    // routes and DNS undone, when the engine reports the end of the session.
    while (!isSessionOver(vpn_.state()))
        co_await qCoro(static_cast<StateNotifierBase*>(&vpn_), &StateNotifierBase::stateChanged);
}

bool SignOutAction::isSessionOver(vpn::VpnState state) {
    using vpn::VpnState;
    return state == VpnState::idle || state == VpnState::error || state == VpnState::userCancelled;
}

} // namespace tavo
