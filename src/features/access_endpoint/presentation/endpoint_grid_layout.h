#pragma once

namespace tavo {

// The endpoint grid for an available width: as many 360 px columns (plus 16 px spacing) as fit,
// at least one, and cards three times as wide as they are high.
struct EndpointGridLayout {
    static constexpr double spacing = 16;

    int columns = 1;
    double cardWidth = 0;
    double cardHeight = 0;

    static EndpointGridLayout forWidth(double availableWidth);
    bool operator==(const EndpointGridLayout&) const = default;
};

} // namespace tavo
