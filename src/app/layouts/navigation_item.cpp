/*
 * Gives a navigation entry a short text form for logs and a name-keyed map whose keys match the
 * field names, for the screens.
 */
#include "app/layouts/navigation_item.h"

namespace tavo {

QString NavigationItem::toString() const {
    // Only the id, label and route are shown; the icons and painting flags are left out.
    return QStringLiteral("NavigationItem(id: %1, label: %2, route: %3)").arg(id, label, route);
}

QVariantMap NavigationItem::toVariantMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("selectedIcon"), selectedIcon},
            {QStringLiteral("route"), route},
            {QStringLiteral("useSurfaceBackground"), useSurfaceBackground},
            {QStringLiteral("hasContentPadding"), hasContentPadding}};
}

} // namespace tavo
