/*
 * Builds the status card palette from one light flag, so both brightnesses share the same eight
 * names in the same order. statusTextColor, uploadColor and downloadColor do not change with
 * brightness.
 */
#include "app/themes/extensions/connect_status_card_theme.h"

namespace tavo {

ThemePalette connectStatusCardTheme(Brightness brightness) {
    const bool light = brightness == Brightness::light;
    return {
        {"cardBackgroundColor", light ? QColor(Qt::white) : argb(0xFF2C343A)},
        {"borderColor", argb(light ? 0xFFDEE0EB : 0xFF414357)},
        {"shadowColor", argb(light ? 0xFFE5E9F0 : 0xFF202028)},
        {"statusTextColor", argb(0xFFAFB4C9)},
        {"speedValueColor", light ? argb(0xFF3A3A3A) : QColor(Qt::white)},
        {"speedUnitColor", argb(light ? 0xFFAFB4C9 : 0xFFC1C5D8)},
        {"uploadColor", argb(0xFF00CC33)},
        {"downloadColor", argb(0xFF5B67F3)},
    };
}

} // namespace tavo
