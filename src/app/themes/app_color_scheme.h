#pragma once

#include "shared/entities/brightness.h"
#include "app/themes/theme_palette.h"

namespace tavo {

// The colour roles of the light and the dark theme (seed 0xFF5C7CFF, with the app's fixed
// colours), plus the component colours the screens share.
ThemePalette appColorScheme(Brightness brightness);

} // namespace tavo
