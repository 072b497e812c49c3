#pragma once

#include "app/layouts/navigation_item.h"

#include <QList>

namespace tavo {

// The four entries of the navigation shell, in branch order.
const QList<NavigationItem>& navigationItems();

} // namespace tavo
