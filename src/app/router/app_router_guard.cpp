/*
 * Turns the start-up flag, the auth status and the location into a redirect. The splash comes
 * first, nothing moves while auth loads, signed-in users are sent from / and /auth to the
 * endpoints screen, and signed-out users are kept to the public routes.
 */
#include "app/router/app_router_guard.h"

#include "app/router/app_routes.h"

namespace tavo {

namespace {

bool isPublic(const QString& location) {
    return location == routes::auth || location == routes::splash || location == routes::terms ||
           location == routes::privacy;
}

} // namespace

std::optional<QString> appRouterGuard(const RouterGuardState& state) {
    if (!state.splashFinished) {
        if (state.location == routes::splash)
            return std::nullopt;
        return QString(routes::splash);
    }
    if (state.auth == AuthStatus::loading)
        return std::nullopt;
    if (state.auth == AuthStatus::signedIn) {
        if (state.location == routes::auth || state.location == routes::splash)
            return QString(routes::accessEndpoint);
        return std::nullopt;
    }
    // Signed out on / goes to /auth, because the splash is accepted only while start-up runs.
    if (!isPublic(state.location) || state.location == routes::splash)
        return QString(routes::auth);
    return std::nullopt;
}

} // namespace tavo
