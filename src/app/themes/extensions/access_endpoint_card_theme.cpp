/*
 * Builds the endpoint card palette. Both branches give the same twelve names in the same order,
 * with unlitOpacity as the only numeric entry, so ThemePalette::lerp can blend them.
 */
#include "app/themes/extensions/access_endpoint_card_theme.h"

namespace tavo {

ThemePalette accessEndpointCardTheme(Brightness brightness) {
    if (brightness == Brightness::light)
        return {
            {"selectedBackgroundColor", argb(0xFFF2F3FF)},
            {"shadowColor", argb(0xFFE5E9F0)},
            {"accentColor", argb(0xFF00CC33)},
            {"unlitOpacity", 0.2},
            {"level1Color", argb(0xFFFF3333)},
            {"level2Color", argb(0xFFFFAA00)},
            {"level3Color", argb(0xFFFFAA00)},
            {"level4Color", argb(0xFF00CC33)},
            {"level5Color", argb(0xFF00CC33)},
            {"level0Color", argb(0xFF8A8E9B)},
            {"hoverColor", argb(0x0A000000)},
            {"borderColor", argb(0xFFDEDFE5)},
        };
    QColor primary16 = argb(0xFF5C7CFF);
    // At this alpha over the opaque 0xFF2C343A, alphaBlend gives an opaque colour of about 0.16
    // primary plus 0.84 base per channel. For red, 92·0.16 + 44·0.84 ≈ 52.
    primary16.setAlphaF(0.16f);
    return {
        {"selectedBackgroundColor", alphaBlend(primary16, argb(0xFF2C343A))},
        {"shadowColor", argb(0x8A000000)},
        {"accentColor", argb(0xFF00CC33)},
        {"unlitOpacity", 0.3},
        {"level1Color", argb(0xFFFF5A5F)},
        {"level2Color", argb(0xFFFFC24D)},
        {"level3Color", argb(0xFFFFC24D)},
        {"level4Color", argb(0xFF34D058)},
        {"level5Color", argb(0xFF34D058)},
        {"level0Color", argb(0xFF5E6274)},
        {"hoverColor", argb(0x14FFFFFF)},
        {"borderColor", argb(0xFF626576)},
    };
}

} // namespace tavo
