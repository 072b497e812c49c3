#pragma once

#include "shared/entities/brightness.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tavo {

// The text styles and the font family of the whole interface.
class AppTypography {
public:
    // "MiSans" when installed, otherwise the first installed CJK sans-serif of a known list,
    // otherwise the first family that writes Simplified Chinese (fontconfig's choice).
    static QString fontFamily(const QStringList& installedFamilies, const QStringList& chineseFamilies);
    static QString systemFontFamily();

    // Style name → {size, weight, color}; colours follow the on-surface colour of the theme
    // unless a style fixes its own.
    static QVariantMap textStyles(const QColor& onSurface);
};

} // namespace tavo
