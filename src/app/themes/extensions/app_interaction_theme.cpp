/*
 * Returns the four interaction colours for a brightness. The two hover colours swap between light
 * and dark, while splash and highlight are the same translucent primary tint in both.
 */
#include "app/themes/extensions/app_interaction_theme.h"

namespace tavo {

ThemePalette appInteractionTheme(Brightness brightness) {
    if (brightness == Brightness::light)
        return {{"hoverColor", argb(0x0A000000)},
                {"hoverColorAlt", argb(0x14FFFFFF)},
                {"splashColor", argb(0x335C7CFF)},
                {"highlightColor", argb(0x1A5C7CFF)}};
    return {{"hoverColor", argb(0x14FFFFFF)},
            {"hoverColorAlt", argb(0x0A000000)},
            {"splashColor", argb(0x335C7CFF)},
            {"highlightColor", argb(0x1A5C7CFF)}};
}

} // namespace tavo
