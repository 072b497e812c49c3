#pragma once

#include "shared/entities/brightness.h"
#include "app/themes/theme_palette.h"

namespace tavo {

// Colours of the connection status card.
ThemePalette connectStatusCardTheme(Brightness brightness);

} // namespace tavo
