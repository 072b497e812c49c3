/*
 * Builds the four palettes for a brightness and blends two sets of them for AppTheme's animation.
 * The constructor shows the initial palettes at once. setBrightness snapshots what is on screen,
 * records the new target and restarts a 0-to-1 animation, and each step of it shows a blend from
 * that snapshot toward the target's palettes.
 */
#include "app/themes/app_theme.h"

#include "app/themes/app_color_scheme.h"
#include "app/themes/app_typography.h"
#include "app/themes/extensions/access_endpoint_card_theme.h"
#include "app/themes/extensions/app_interaction_theme.h"
#include "app/themes/extensions/connect_status_card_theme.h"

namespace tavo {

AppTheme::Palettes AppTheme::Palettes::of(Brightness brightness) {
    return {appColorScheme(brightness), appInteractionTheme(brightness), accessEndpointCardTheme(brightness),
            connectStatusCardTheme(brightness)};
}

AppTheme::Palettes AppTheme::Palettes::lerp(const Palettes& from, const Palettes& to, double t) {
    return {ThemePalette::lerp(from.colors, to.colors, t), ThemePalette::lerp(from.interaction, to.interaction, t),
            ThemePalette::lerp(from.accessEndpointCard, to.accessEndpointCard, t),
            ThemePalette::lerp(from.connectStatusCard, to.connectStatusCard, t)};
}

AppTheme::AppTheme(Brightness initial, QString fontFamily, QObject* parent)
    : QObject(parent), target_(initial), fontFamily_(std::move(fontFamily)) {
    show(Palettes::of(initial));
    animation_.setDuration(animationMs);
    animation_.setEasingCurve(QEasingCurve::Linear);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& t) { show(Palettes::lerp(from_, Palettes::of(target_), t.toDouble())); });
}

void AppTheme::setBrightness(Brightness brightness) {
    if (brightness == target_)
        return;
    animation_.stop();
    // The snapshot takes the shown values, not the previous target's palettes, so a toggle during
    // a running animation continues from the half-blended colours without a jump.
    from_ = {colors_, interaction_, accessEndpointCard_, connectStatusCard_};
    target_ = brightness;
    Q_EMIT darkChanged();
    animation_.start();
}

void AppTheme::show(const Palettes& palettes) {
    colors_ = palettes.colors;
    interaction_ = palettes.interaction;
    accessEndpointCard_ = palettes.accessEndpointCard;
    connectStatusCard_ = palettes.connectStatusCard;
    Q_EMIT colorsChanged();
}

QVariantMap AppTheme::text() const {
    return AppTypography::textStyles(colors_.color(QStringLiteral("onSurface")));
}

} // namespace tavo
