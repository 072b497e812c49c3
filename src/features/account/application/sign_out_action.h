#pragma once

#include "core/vpn/domain/entities/vpn_state.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

class AuthNotifier;
class VpnNotifier;

// The question the account screen asks before signing out.
struct SignOutPrompt {
    QString title;
    QString content;
    QString confirmLabel;
    bool operator==(const SignOutPrompt&) const = default;
};

// Signing out from the account screen: asks first (warning that a running tunnel goes down),
// then takes the tunnel down and waits for the engine to report the session over before the
// backend hears of the sign-out, so no tunnel outlives the session.
class SignOutAction {
public:
    // True when confirmed.
    using Confirm = std::function<QCoro::Task<bool>(SignOutPrompt prompt)>;
    // Whether the screen that asked is still shown once the user has answered.
    using StillShown = std::function<bool()>;

    SignOutAction(VpnNotifier& vpn, AuthNotifier& auth) : vpn_(vpn), auth_(auth) {}

    // A tunnel that is up or on its way up.
    static bool isVpnActive(vpn::VpnState state);
    static SignOutPrompt prompt(bool vpnActive);

    // True when the user was signed out.
    QCoro::Task<bool> run(Confirm confirm, StillShown stillShown);

private:
    QCoro::Task<void> disconnected();
    static bool isSessionOver(vpn::VpnState state);

    VpnNotifier& vpn_;
    AuthNotifier& auth_;
};

} // namespace tavo
