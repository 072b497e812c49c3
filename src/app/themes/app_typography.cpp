/*
 * Chooses the interface font family and builds the shared text styles. fontFamily takes the font
 * lists as arguments, and systemFontFamily fills them from QFontDatabase.
 */
#include "app/themes/app_typography.h"

#include "app/themes/theme_palette.h"

#include <QFont>
#include <QFontDatabase>

namespace tavo {

QString AppTypography::fontFamily(const QStringList& installedFamilies, const QStringList& chineseFamilies) {
    static const QStringList preferred{QStringLiteral("MiSans"),
                                       QStringLiteral("Noto Sans CJK SC"),
                                       QStringLiteral("Source Han Sans SC"),
                                       QStringLiteral("WenQuanYi Micro Hei"),
                                       QStringLiteral("WenQuanYi Zen Hei"),
                                       QStringLiteral("Droid Sans Fallback")};
    // The first preferred name that is installed wins, whatever its position in installedFamilies;
    // matching is exact and case-sensitive.
    for (const QString& family : preferred)
        if (installedFamilies.contains(family))
            return family;
    if (!chineseFamilies.isEmpty())
        return chineseFamilies.first();
    // Reached only when no preferred family is installed and no family reports Simplified Chinese
    // support.
    return QStringLiteral("sans-serif");
}

QString AppTypography::systemFontFamily() {
    return fontFamily(QFontDatabase::families(), QFontDatabase::families(QFontDatabase::SimplifiedChinese));
}

QVariantMap AppTypography::textStyles(const QColor& onSurface) {
    // bodyMedium, bodySmall and labelMedium use this fixed grey in both themes, so only the other
    // styles follow onSurface.
    const QColor muted = argb(0xFF8A8E9B);
    const auto style = [](int size, int weight, const QColor& color) {
        return QVariantMap{
            {QStringLiteral("size"), size}, {QStringLiteral("weight"), weight}, {QStringLiteral("color"), color}};
    };
    return {
        {QStringLiteral("titleLarge"), style(18, QFont::Normal, onSurface)},
        {QStringLiteral("titleMedium"), style(16, QFont::Normal, onSurface)},
        {QStringLiteral("titleSmall"), style(14, QFont::Normal, onSurface)},
        {QStringLiteral("bodyLarge"), style(16, QFont::Normal, onSurface)},
        {QStringLiteral("bodyMedium"), style(14, QFont::Normal, muted)},
        {QStringLiteral("bodySmall"), style(12, QFont::Normal, muted)},
        {QStringLiteral("labelLarge"), style(14, QFont::Medium, onSurface)},
        {QStringLiteral("labelMedium"), style(14, QFont::Normal, muted)},
    };
}

} // namespace tavo
