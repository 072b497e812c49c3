#pragma once

#include "shared/entities/brightness.h"
#include "app/themes/theme_palette.h"

namespace tavo {

// Hover, splash and highlight colours of the navigation entries and the theme toggle.
ThemePalette appInteractionTheme(Brightness brightness);

} // namespace tavo
