/*
 * Sends desktop notifications by calling Notify on the freedesktop notification service without
 * waiting for the reply. It skips the call when the user's setting is off, when the window has
 * focus, or when the session bus is not connected. The id the server returns is kept in lastId_
 * and passed as the replaces id of the next call. The watchers for pending replies are children of
 * pendingReplies_ and delete themselves once they finish.
 */
#include "platform/notifications/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tavo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The name the server shows with the notification: the app's name in the desktop entry.
const QString kAppName = QStringLiteral("TAVO零信任");
// Let the server choose how long a notification stays.
constexpr int kServerDefaultTimeout = -1;

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString icon) : bus_(std::move(bus)), icon_(std::move(icon)) {}

// True only means the call was queued, not that the server showed anything.
bool DesktopNotifier::notify(const QString& summary, const std::optional<QString>& body, NotificationUrgency urgency) {
    if (setting_ == DesktopNotifications::disabled || attention_ == WindowAttention::focused)
        return false;
    if (!bus_.isConnected())
        return false;

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Urgency byte 2 is the specification's critical level and 1 its normal level; the
    // desktop-entry hint links the bubble to the app's entry.
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency == NotificationUrgency::critical ? 2 : 1))},
        {QStringLiteral("desktop-entry"), QStringLiteral(TAVO_BUNDLE_ID)}};
    // The arguments follow Notify's order: app name, replaces id (0 the first time, meaning a new
    // bubble), icon, summary, body, no actions, hints, timeout.
    call << kAppName << lastId_ << icon_ << summary << body.value_or(QString()) << QStringList{} << hints
         << kServerDefaultTimeout;

    // Asynchronous: the UI thread never waits for the server.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &pendingReplies_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &pendingReplies_,
                     [this](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<quint32> reply = *finished;
                         // An error reply leaves lastId_ unchanged, so the next notification still
                         // replaces the last one that got an id.
                         if (reply.isValid())
                             lastId_ = reply.value();
                         finished->deleteLater();
                     });
    return true;
}

} // namespace tavo
