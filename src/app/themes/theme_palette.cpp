/*
 * Implements the palette lookups, the blend used by theme animations, and the colour helpers.
 * Lookups scan the entries in order and return the first match, falling back to an invalid QColor
 * or to 0 for an unknown name.
 */
#include "app/themes/theme_palette.h"

#include <cmath>
#include <stdexcept>

namespace tavo {

QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

QColor lerpColor(const QColor& from, const QColor& to, double t) {
    // Each channel is rounded to the nearest integer. At t = 0.5, a red of 92 blending to 124
    // gives lround(92 + 32·0.5) = 108.
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

QColor alphaBlend(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    // The result is opaque: top's alpha only weights the mix, and bottom's alpha is not read.
    const auto channel = [alpha](int a, int b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                  channel(top.blue(), bottom.blue()));
}

QColor ThemePalette::color(const QString& name) const {
    for (const Entry& entry : entries_)
        if (entry.name == name)
            return entry.value.value<QColor>();
    return {};
}

double ThemePalette::number(const QString& name) const {
    for (const Entry& entry : entries_)
        if (entry.name == name)
            return entry.value.toDouble();
    return 0;
}

ThemePalette ThemePalette::lerp(const ThemePalette& from, const ThemePalette& to, double t) {
    // Only the counts are checked. Entries are paired by position, with the name and type taken
    // from `from`, so both palettes must list the same names in the same order.
    if (from.entries_.size() != to.entries_.size())
        throw std::invalid_argument("theme palettes differ in their entries");
    ThemePalette result;
    for (qsizetype i = 0; i < from.entries_.size(); ++i) {
        const Entry& a = from.entries_.at(i);
        const Entry& b = to.entries_.at(i);
        if (a.value.typeId() == QMetaType::QColor)
            result.entries_.append({a.name, lerpColor(a.value.value<QColor>(), b.value.value<QColor>(), t)});
        else
            result.entries_.append({a.name, a.value.toDouble() + (b.value.toDouble() - a.value.toDouble()) * t});
    }
    return result;
}

QVariantMap ThemePalette::toVariantMap() const {
    QVariantMap map;
    for (const Entry& entry : entries_)
        map.insert(entry.name, entry.value);
    return map;
}

} // namespace tavo
