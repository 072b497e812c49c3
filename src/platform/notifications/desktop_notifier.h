#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace tavo {

// What the window shows of itself, as the shell reports it.
enum class WindowAttention { focused, shownUnfocused, hidden };

enum class NotificationUrgency { normal, critical };

enum class DesktopNotifications { enabled, disabled };

// Desktop notifications through org.freedesktop.Notifications on the session bus: the same text
// as a toast, raised only while the window has no focus (a focused window shows the toast, which
// is enough). Calls never block the caller; a desktop without a notification server just gets
// none. Each notification replaces the previous one, so a run of state changes leaves one bubble.
class DesktopNotifier {
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QString icon = QStringLiteral(TAVO_BUNDLE_ID));

    void setWindowAttention(WindowAttention attention) { attention_ = attention; }
    // The user's setting.
    void setNotifications(DesktopNotifications setting) { setting_ = setting; }

    // Raises the notification unless the setting is off or the window has focus; returns whether
    // it was sent.
    bool notify(const QString& summary, const std::optional<QString>& body,
                NotificationUrgency urgency = NotificationUrgency::normal);

private:
    QDBusConnection bus_;
    QString icon_;
    WindowAttention attention_ = WindowAttention::hidden;
    DesktopNotifications setting_ = DesktopNotifications::enabled;
    // The id the server gave the last notification, which the next one replaces.
    quint32 lastId_ = 0;
    // Owns the calls still waiting for their reply: they end with the notifier, so a late reply
    // never reaches a destroyed notifier and no watcher outlives it. Last, so it goes first.
    QObject pendingReplies_;
};

} // namespace tavo
