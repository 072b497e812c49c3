#pragma once

#include <QString>

#include <optional>

namespace tavo {

// What the guard reads of the authentication state.
enum class AuthStatus { signedOut, signedIn, loading };

struct RouterGuardState {
    QString location;
    bool splashFinished = false;
    AuthStatus auth = AuthStatus::signedOut;
};

// Keeps the splash until start-up has finished, signed-out users on the sign-in screens and
// signed-in users away from them. Returns where to go instead, or none to stay.
std::optional<QString> appRouterGuard(const RouterGuardState& state);

} // namespace tavo
