#pragma once

#include "shared/entities/brightness.h"
#include "app/themes/theme_palette.h"

namespace tavo {

// Colours of the endpoint cards: selected background, shadow, signal levels 0 to 5 with the
// opacity of unlit bars, and the unselected border.
ThemePalette accessEndpointCardTheme(Brightness brightness);

} // namespace tavo
