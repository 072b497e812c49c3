/*
 * Holds the navigation shell's fixed entries. They are built once on first use and returned by
 * reference for the rest of the run.
 */
#include "app/layouts/navigation_items.h"

namespace tavo {

const QList<NavigationItem>& navigationItems() {
    // Each entry is in field order: id, label, icon, selected icon, route, useSurfaceBackground,
    // hasContentPadding. The network branch alone has no content padding, and only the network and
    // log branches paint the surface background.
    static const QList<NavigationItem> items{
        {QStringLiteral("access-endpoints"), QStringLiteral("网络"), QStringLiteral("globe"), QStringLiteral("globe"),
         QStringLiteral("/access-endpoint"), true, false},
        {QStringLiteral("log"), QStringLiteral("日志"), QStringLiteral("document_outline"),
         QStringLiteral("document_filled"), QStringLiteral("/log"), true, true},
        {QStringLiteral("account"), QStringLiteral("账户"), QStringLiteral("person_outline"),
         QStringLiteral("person_filled"), QStringLiteral("/account"), false, true},
        {QStringLiteral("settings"), QStringLiteral("设置"), QStringLiteral("gear_outline"),
         QStringLiteral("gear_filled"), QStringLiteral("/settings"), false, true},
    };
    return items;
}

} // namespace tavo
