/*
 * Keeps the current location and shell branch and changes them only through go: a requested
 * location is checked against the route table, handed to the guard until the guard accepts it, and
 * only then are the branch and location updated and their signals emitted. refresh and goBranch
 * both end in go.
 */
#include "app/router/app_router.h"

#include "app/layouts/navigation_items.h"
#include "app/router/app_routes.h"

namespace tavo {

AppRouter::AppRouter(Inputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), location_(routes::splash) {}

QString AppRouter::screen() const {
    const auto route = routes::find(location_);
    return route ? QString(route->screen) : QString();
}

bool AppRouter::inShell() const {
    const auto route = routes::find(location_);
    return route && route->branch >= 0;
}

// Gives the guard at most four turns. For example, at /settings before the splash finishes, the
// guard answers / and then nothing, so the loop stops after the second turn.
QString AppRouter::resolve(QString location) const {
    // Redirects chain (the guard's answers never loop: each leads to a location it accepts).
    for (int hop = 0; hop < 4; ++hop) {
        const auto redirect = appRouterGuard({location, inputs_.splashFinished(), inputs_.auth()});
        if (!redirect)
            break;
        location = *redirect;
    }
    return location;
}

void AppRouter::go(const QString& requested) {
    if (!routes::find(requested))
        return;
    const QString next = resolve(requested);
    const auto route = routes::find(next);
    if (!route)
        return;
    // Only shell routes (branch 0 to 3) move the branch index, so going to /auth keeps the last
    // branch for when the shell comes back.
    if (route->branch >= 0 && route->branch != branchIndex_) {
        branchIndex_ = route->branch;
        Q_EMIT branchIndexChanged();
    }
    if (next != location_) {
        location_ = next;
        Q_EMIT locationChanged();
    }
}

void AppRouter::goBranch(int index) {
    if (index == branchIndex_ && inShell())
        return;
    const auto& items = navigationItems();
    if (index < 0 || index >= items.size())
        return;
    go(items.at(index).route);
}

} // namespace tavo
