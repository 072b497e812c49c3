/*
 * Builds the named colour roles for one brightness, and any brightness other than light gets the
 * dark set. Both branches list the same twenty names in the same order, which ThemePalette::lerp
 * relies on when AppTheme animates between them.
 */
#include "app/themes/app_color_scheme.h"

namespace tavo {

ThemePalette appColorScheme(Brightness brightness) {
    const QColor white = Qt::white;
    // Values are 0xAARRGGBB, with the top byte as alpha, so every colour in both lists is opaque.
    if (brightness == Brightness::light)
        return {
            {"primary", argb(0xFF5C7CFF)},
            {"onPrimary", white},
            {"secondary", argb(0xFF073EFF)},
            {"onSecondary", white},
            {"surface", white},
            {"onSurface", argb(0xFF212121)},
            {"onSurfaceVariant", argb(0xFF45464F)},
            {"surfaceContainer", argb(0xFFF4F5F8)},
            {"error", argb(0xFFF8555F)},
            {"onError", white},
            {"errorContainer", argb(0xFFFFDAD6)},
            {"outline", argb(0xFF3A3A3A)},
            {"outlineVariant", argb(0xFFDEDFE5)},
            {"scaffoldBackground", white},
            {"divider", argb(0xFFDEDFE5)},
            {"inputFill", argb(0xFFF6F7F9)},
            {"dialogBackground", white},
            {"mobileAppBar", argb(0xFF5B7CFF)},
            {"mobilePageBackground", argb(0xFFF4F5F8)},
            {"secondaryText", argb(0xFF8A8E9B)},
        };
    // Keep this list in step with the light one. A name added to only one branch makes lerp throw
    // on the size mismatch, and a reordered name gets paired with the wrong role, because lerp
    // matches entries by position.
    return {
        {"primary", argb(0xFF7C86FF)},
        {"onPrimary", white},
        {"secondary", argb(0xFF5B7CFF)},
        {"onSecondary", white},
        {"surface", argb(0xFF1A2229)},
        {"onSurface", argb(0xFFF1F5F9)},
        {"onSurfaceVariant", argb(0xFFC6C5D0)},
        {"surfaceContainer", argb(0xFF121416)},
        {"error", argb(0xFFF8555F)},
        {"onError", white},
        {"errorContainer", argb(0xFF93000A)},
        {"outline", argb(0xFFAEB3C9)},
        {"outlineVariant", argb(0xFF626576)},
        {"scaffoldBackground", argb(0xFF1D2329)},
        {"divider", argb(0xFF626576)},
        {"inputFill", argb(0xFF2C343A)},
        {"dialogBackground", argb(0xFF383C45)},
        {"mobileAppBar", argb(0xFF1D2329)},
        {"mobilePageBackground", argb(0xFF131416)},
        {"secondaryText", argb(0xFF8A8E9B)},
    };
}

} // namespace tavo
