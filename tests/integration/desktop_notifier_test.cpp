// DesktopNotifier against a notification server on a private session bus: a real dbus-daemon
// started by the test (no service activation), the server exported by the test on its own
// connection, the notifier calling through the bus as it would on a desktop.
#include "platform/notifications/desktop_notifier.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace tavo {
namespace {

// One Notify call as the recording server saw it. Urgency and desktopEntry are read out of the
// hints map, so a call without those hints leaves urgency at 0 and desktopEntry empty.
struct ReceivedNotification {
    QString appName;
    QString icon;
    QString summary;
    QString body;
    uchar urgency = 0;
    QString desktopEntry;
};

// The part of org.freedesktop.Notifications that a client calls; records every Notify.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Every Notify in arrival order. The bus call reaches the slot through the event loop, so
    // entries appear only while the test spins it, in qWaitFor or qWait.
    std::vector<ReceivedNotification> received;

public Q_SLOTS:
    // Returns the new list size as the notification id, so ids run 1, 2, 3 in call order and start
    // again at 1 after received is cleared. replacesId, actions and timeout are taken only to
    // match the interface's signature.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        Q_UNUSED(timeout)
        received.push_back({appName, icon, summary, body, hints.value(QStringLiteral("urgency")).value<uchar>(),
                            hints.value(QStringLiteral("desktop-entry")).toString()});
        return uint(received.size());
    }
    // Advertises only the body capability.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // The non-const reference parameters become extra output arguments of the D-Bus reply after
    // the returned name.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recording-server");
    }
    // Accepts a close request and does nothing; the class declares no signals, so no close is ever
    // reported back.
    void CloseNotification(uint id) { Q_UNUSED(id) }
};

// Every test gets its own daemon and exports the recorder before any notifier exists. The
// notifier's first call therefore finds the well-known name already owned, with no activation to
// fall back on.
class DesktopNotifierTest : public testing::Test {
protected:
    // The object path is registered before the well-known name is taken, so the name never points
    // at a connection that lacks the object. A failed ASSERT here skips the test body.
    void SetUp() override {
        ASSERT_TRUE(bus_.start());
        QDBusConnection server = bus_.connect(QStringLiteral("server"));
        ASSERT_TRUE(server.isConnected()) << qPrintable(server.lastError().message());
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server_,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // The notifier gets a connection named apart from the server's, so its calls cross the daemon
    // as a separate client's would.
    QDBusConnection clientBus() { return bus_.connect(QStringLiteral("client")); }

    // Waits until the server has received `count` notifications.
    bool waitForReceived(std::size_t count) {
        // Spins the event loop for up to 10 s, which is how Notify calls arrive and replies are
        // processed. The check is >= so any extra arrival still ends the wait; callers compare the
        // exact count afterwards. A timeout returns false for the ASSERT to report.
        return QTest::qWaitFor([&] { return server_.received.size() >= count; }, 10000);
    }

    test::PrivateBus bus_;
    RecordingNotificationServer server_;
};

TEST_F(DesktopNotifierTest, RaisesTheToastTextOnlyWhenTheWindowHasNoFocusAndTheSettingIsOn) {
    struct Case {
        const char* name;
        WindowAttention attention;
        DesktopNotifications setting;
        bool raised;
    };
    const Case cases[] = {
        {"hidden window", WindowAttention::hidden, DesktopNotifications::enabled, true},
        {"shown but unfocused window", WindowAttention::shownUnfocused, DesktopNotifications::enabled, true},
        {"focused window", WindowAttention::focused, DesktopNotifications::enabled, false},
        {"hidden window, notifications off", WindowAttention::hidden, DesktopNotifications::disabled, false},
        {"focused window, notifications off", WindowAttention::focused, DesktopNotifications::disabled, false},
    };
    // One notifier serves every case. Each case sets both attention and setting itself, because
    // the previous case's marker left them at hidden and enabled.
    DesktopNotifier notifier(clientBus());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing makes size, front and back refer to this case alone.
        server_.received.clear();
        notifier.setWindowAttention(c.attention);
        notifier.setNotifications(c.setting);
        // notify returns whether a notification was sent; std::nullopt sends no body.
        EXPECT_EQ(notifier.notify(QStringLiteral("连接成功！您的连接已加密"), std::nullopt), c.raised);

        // A marker raised afterwards arrives after anything the case sent (one connection keeps
        // the order), so "nothing before the marker" is checked without waiting on a clock.
        notifier.setWindowAttention(WindowAttention::hidden);
        notifier.setNotifications(DesktopNotifications::enabled);
        ASSERT_TRUE(notifier.notify(QStringLiteral("marker"), std::nullopt));
        // Example: for a focused window the toast is held back, so only the marker arrives and 1
        // is expected. A hidden window with the setting on sends toast then marker, so 2 are
        // expected.
        const std::size_t expected = c.raised ? 2 : 1;
        ASSERT_TRUE(waitForReceived(expected));
        // The wait accepts >= expected, so this exact check catches a toast that should have been
        // held back.
        ASSERT_EQ(server_.received.size(), expected);
        if (c.raised) {
            EXPECT_EQ(server_.received.front().summary, QStringLiteral("连接成功！您的连接已加密"));
        }
        EXPECT_EQ(server_.received.back().summary, QStringLiteral("marker"));
    }
}

TEST_F(DesktopNotifierTest, OneNotificationPerStateChangeWithTheToastsTitleBodyAndUrgency) {
    DesktopNotifier notifier(clientBus());
    // The notifications setting is left at the notifier's default, which must be on for all three
    // calls to go out.
    notifier.setWindowAttention(WindowAttention::hidden);
    // No urgency is passed here. The server records 1 for it, while the critical calls arrive as
    // 2.
    notifier.notify(QStringLiteral("连接成功！您的连接已加密"), std::nullopt);
    notifier.notify(QStringLiteral("连接错误"), QStringLiteral("网络连接已断开"), NotificationUrgency::critical);
    notifier.notify(QStringLiteral("重连失败"), QStringLiteral("无法连接到服务器"), NotificationUrgency::critical);

    ASSERT_TRUE(waitForReceived(3));
    ASSERT_EQ(server_.received.size(), 3u);
    const ReceivedNotification& connected = server_.received[0];
    EXPECT_EQ(connected.appName, QStringLiteral("TAVO零信任"));
    // The icon and the desktop-entry hint both carry the build's bundle id.
    EXPECT_EQ(connected.icon, QStringLiteral(TAVO_BUNDLE_ID));
    EXPECT_EQ(connected.desktopEntry, QStringLiteral(TAVO_BUNDLE_ID));
    // A std::nullopt body arrives as an empty string.
    EXPECT_EQ(connected.body, QString());
    EXPECT_EQ(connected.urgency, 1);
    EXPECT_EQ(server_.received[1].summary, QStringLiteral("连接错误"));
    EXPECT_EQ(server_.received[1].body, QStringLiteral("网络连接已断开"));
    EXPECT_EQ(server_.received[1].urgency, 2);
    EXPECT_EQ(server_.received[2].summary, QStringLiteral("重连失败"));
}

TEST_F(DesktopNotifierTest, AReplyArrivingAfterTheNotifierIsGoneIsDropped) {
    {
        // The notifier is destroyed at the end of this scope, while the reply to its Notify call
        // is still on its way.
        DesktopNotifier notifier(clientBus());
        notifier.setWindowAttention(WindowAttention::hidden);
        ASSERT_TRUE(notifier.notify(QStringLiteral("已断开连接"), std::nullopt));
    }
    // The server must have received and answered before the wait, so that the reply is left for
    // the event loop with no notifier behind it.
    ASSERT_TRUE(waitForReceived(1));
    // The reply is handled by the event loop after the notifier's end (ASan would see a write
    // into freed memory here).
    QTest::qWait(100);
    // The test passes by not crashing during qWait; this check only confirms the call really
    // reached the server.
    EXPECT_EQ(server_.received.front().summary, QStringLiteral("已断开连接"));
}

} // namespace
} // namespace tavo

#include "desktop_notifier_test.moc"
