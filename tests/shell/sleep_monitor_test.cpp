// The machine's sleep and wake as logind announces them, against a stand-in logind on a private
// bus; a process that is not logind cannot make the app believe the machine woke.

#include "platform/power/sleep_monitor.h"
#include "support/private_bus.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

class LogindBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.start());
        connection_ = std::make_unique<QDBusConnection>(bus_.connect(QStringLiteral("app")));
        ASSERT_TRUE(connection_->isConnected());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_.address());
        logind_.setProcessEnvironment(environment);
        logind_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        logind_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVO_STAND_IN_LOGIND)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return connection_->interface()->isServiceRegistered("org.freedesktop.login1").value(); }, 10000));
    }
    void TearDown() override {
        logind_.kill();
        logind_.waitForFinished();
        connection_.reset();
        bus_.stop();
    }

    // The stand-in emits PrepareForSleep(sleeping) as logind does.
    void announce(bool sleeping) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                           "test.tavo.LogindControl", "PrepareForSleep");
        call << sleeping;
        ASSERT_EQ(connection_->call(call).type(), QDBusMessage::ReplyMessage);
    }

    test::PrivateBus bus_;
    QProcess logind_;
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(LogindBus, HearsLogindAndNobodyElse) {
    SleepMonitor monitor(*connection_);
    std::vector<std::string> heard;
    QObject::connect(&monitor, &SleepMonitor::aboutToSleep, [&] { heard.push_back("sleep"); });
    QObject::connect(&monitor, &SleepMonitor::resumed, [&] { heard.push_back("wake"); });
    ASSERT_TRUE(monitor.start());

    // The same signal from another process on the bus, before logind's own: the bus delivers it
    // first (it has routed it before answering the impostor's call), so it would be heard first.
    QDBusConnection impostor = bus_.connect(QStringLiteral("impostor"));
    QDBusMessage fake =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    fake << false;
    ASSERT_TRUE(impostor.send(fake));
    impostor.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"));

    announce(true);
    announce(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, 10000));
    EXPECT_EQ(heard, (std::vector<std::string>{"sleep", "wake"}));
}

TEST(SleepMonitorTest, WithoutABusItDoesNotStart) {
    SleepMonitor monitor(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_FALSE(monitor.start());
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
} // namespace tavo
