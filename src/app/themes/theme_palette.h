#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tavo {

// A named set of theme values (colours, and the odd opacity) in a fixed order: a colour scheme or
// a theme extension. Switching themes interpolates every value linearly.
class ThemePalette {
public:
    struct Entry {
        QString name;
        QVariant value; // QColor or double
        bool operator==(const Entry&) const = default;
    };

    ThemePalette() = default;
    ThemePalette(std::initializer_list<Entry> entries) : entries_(entries) {}

    const QList<Entry>& entries() const { return entries_; }
    QColor color(const QString& name) const;
    double number(const QString& name) const;

    // `from` at t = 0, `to` at t = 1; colours per channel (alpha included), numbers linearly.
    // Both must have the same entries in the same order.
    static ThemePalette lerp(const ThemePalette& from, const ThemePalette& to, double t);

    QVariantMap toVariantMap() const;
    bool operator==(const ThemePalette&) const = default;

private:
    QList<Entry> entries_;
};

// Colour helpers of the themes.
QColor lerpColor(const QColor& from, const QColor& to, double t);
// `top` drawn with its own alpha over the opaque `bottom`.
QColor alphaBlend(const QColor& top, const QColor& bottom);
QColor argb(quint32 value);

} // namespace tavo
