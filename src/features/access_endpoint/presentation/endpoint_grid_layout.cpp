/*
 * Turns an available width into a column count and equal card sizes: card width is what is left
 * after spacing and padding, and card height is a third of it.
 */
#include "features/access_endpoint/presentation/endpoint_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {
constexpr double columnStride = 376; // 360 px of card and 16 px of spacing
constexpr double horizontalPadding = 48;
constexpr double aspectRatio = 3;
} // namespace

EndpointGridLayout EndpointGridLayout::forWidth(double availableWidth) {
    EndpointGridLayout layout;
    // The added spacing cancels the gap after the last column: 800 px gives floor(816/376) = 2
    // columns.
    layout.columns = std::max(1, static_cast<int>(std::floor((availableWidth + spacing) / columnStride)));
    const double content = availableWidth - (layout.columns - 1) * spacing - horizontalPadding;
    layout.cardWidth = std::max(0.0, content / layout.columns);
    layout.cardHeight = layout.cardWidth / aspectRatio;
    return layout;
}

} // namespace tavo
