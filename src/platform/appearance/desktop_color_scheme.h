#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace tavo {

// The desktop's light/dark preference, as GNOME and Plasma publish it through the XDG desktop
// portal's Settings interface ("org.freedesktop.appearance" "color-scheme"), followed live through
// its SettingChanged signal. Without a portal, or when the portal says "no preference", the
// platform palette decides.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    // The portal's values of "color-scheme".
    enum class Preference : uint { none = 0, dark = 1, light = 2 };

    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Asks the portal (without waiting) and starts following its changes.
    void start();
    bool prefersDark() const;
    Preference preference() const { return preference_; }

Q_SIGNALS:
    // prefersDark() may have changed.
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& signal);

private:
    void read(const QString& method);
    void apply(const QVariant& value);

    QDBusConnection bus_;
    Preference preference_ = Preference::none;
};

} // namespace tavo
