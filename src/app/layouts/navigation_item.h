#pragma once

#include <QString>
#include <QVariantMap>

namespace tavo {

// One entry of the navigation shell: a branch with its label, icons and route, and how its page
// area is painted.
struct NavigationItem {
    QString id;
    QString label;
    QString icon;
    QString selectedIcon;
    QString route;
    bool useSurfaceBackground = false;
    bool hasContentPadding = false;

    bool operator==(const NavigationItem&) const = default;
    // "NavigationItem(id: …, label: …, route: …)".
    QString toString() const;
    // The fields by name, for the screens.
    QVariantMap toVariantMap() const;
};

} // namespace tavo
