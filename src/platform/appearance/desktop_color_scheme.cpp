/*
 * Tracks the portal's colour-scheme value. start() subscribes to SettingChanged and then reads the
 * value, trying ReadOne first and Read second. Both the read reply and the signal feed apply(),
 * which unwraps and checks the value and emits changed() only on a real change. prefersDark()
 * turns the value into light or dark, and falls back to the palette.
 */
#include "platform/appearance/desktop_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace tavo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// A portal that does not answer in this time counts as absent; the palette decides meanwhile.
constexpr int kReadTimeoutMs = 3000;

// Lightness runs from 0 to 255. For example, a window colour of lightness 40 counts as dark, and
// one of 230 as light.
bool paletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void DesktopColorScheme::start() {
    // Without a connected bus the preference stays none, so the palette decides.
    if (!bus_.isConnected())
        return;
    // Subscribed before the read, so a change between the two is not lost.
    bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QDBusMessage)));
    read(QStringLiteral("ReadOne"));
}

// ReadOne answers the value; older portals only have Read, which wraps it in one more variant.
void DesktopColorScheme::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    call << kAppearance << kColorScheme;
    // The watcher is parented to this and deleted once it has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            // Only ReadOne failing as an unknown method retries with Read. Any other error leaves
            // the current preference unchanged.
            if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
                read(QStringLiteral("Read"));
            return;
        }
        apply(reply.value().variant());
    });
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& signal) {
    // The signal carries namespace, key and value, in that order.
    const QVariantList arguments = signal.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == kAppearance && arguments.at(1).toString() == kColorScheme)
        apply(arguments.at(2));
}

void DesktopColorScheme::apply(const QVariant& value) {
    QVariant inner = value;
    // Unwraps every QDBusVariant layer, which covers Read's extra wrapping and the signal's form
    // alike.
    while (inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint raw = inner.toUInt(&ok);
    // For example, 1 gives dark and 2 gives light, while 5 or a non-number gives none.
    const Preference next = ok && raw <= 2 ? static_cast<Preference>(raw) : Preference::none;
    // No signal is emitted when nothing changed.
    if (next == preference_)
        return;
    preference_ = next;
    Q_EMIT changed();
}

bool DesktopColorScheme::prefersDark() const {
    switch (preference_) {
    case Preference::dark:
        return true;
    case Preference::light:
        return false;
    case Preference::none:
        break;
    }
    return paletteIsDark();
}

} // namespace tavo
