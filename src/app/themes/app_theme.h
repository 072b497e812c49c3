/*
 * Exposes the current theme to QML as variant maps of colours, plus the text styles and a fixed
 * font family. dark and brightness report the target at once, while the colour maps keep changing
 * through the animation. Each animation frame emits a single colorsChanged, which notifies all
 * five map properties together.
 */
#pragma once

#include "shared/entities/brightness.h"
#include "app/themes/theme_palette.h"

#include <QObject>
#include <QVariantAnimation>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavo {

// The active theme as the screens read it: the colour roles, the three extensions and the text
// styles. A change of brightness interpolates every colour over 200 ms (linear).
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(QVariantMap interaction READ interaction NOTIFY colorsChanged)
    Q_PROPERTY(QVariantMap accessEndpointCard READ accessEndpointCard NOTIFY colorsChanged)
    Q_PROPERTY(QVariantMap connectStatusCard READ connectStatusCard NOTIFY colorsChanged)
    Q_PROPERTY(QVariantMap text READ text NOTIFY colorsChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    static constexpr int animationMs = 200;

    explicit AppTheme(Brightness initial, QString fontFamily, QObject* parent = nullptr);

    // This reads the target, so it flips as soon as setBrightness is called, before the colours
    // finish blending.
    bool isDark() const { return target_ == Brightness::dark; }
    Brightness brightness() const { return target_; }
    // Switches to `brightness`, animated from the colours shown now.
    void setBrightness(Brightness brightness);

    QVariantMap colors() const { return colors_.toVariantMap(); }
    QVariantMap interaction() const { return interaction_.toVariantMap(); }
    QVariantMap accessEndpointCard() const { return accessEndpointCard_.toVariantMap(); }
    QVariantMap connectStatusCard() const { return connectStatusCard_.toVariantMap(); }
    QVariantMap text() const;
    QString fontFamily() const { return fontFamily_; }

Q_SIGNALS:
    void darkChanged();
    void colorsChanged();

private:
    // The four palettes of one brightness, kept together so they are built and blended in one
    // call.
    struct Palettes {
        ThemePalette colors, interaction, accessEndpointCard, connectStatusCard;
        static Palettes of(Brightness brightness);
        static Palettes lerp(const Palettes& from, const Palettes& to, double t);
    };
    void show(const Palettes& palettes);

    Brightness target_;
    QString fontFamily_;
    // The colours shown when the last brightness change began; these are the start point of the
    // blend.
    Palettes from_;
    ThemePalette colors_, interaction_, accessEndpointCard_, connectStatusCard_;
    // Runs from 0.0 to 1.0 over animationMs, and each value change shows a new blend.
    QVariantAnimation animation_;
};

} // namespace tavo
