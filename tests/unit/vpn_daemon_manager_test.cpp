// The daemon client's own decisions over a scripted host channel: readiness statuses, invalid
// answers, and the failures it swallows after logging.

#include "core/logging/app_logger.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "platform/platform_exception.h"
#include "support/recording_host_channel.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace tavo::vpn {
namespace {

using test::RecordingHostChannel;

// Routes TAVODaemonManager's static calls through a RecordingHostChannel, which answers by method
// name and records every call with its arguments.
class DaemonManagerTest : public ::testing::Test {
protected:
    void SetUp() override { TAVODaemonManager::setDefaultChannel(channel_); }
    // Clears the default channel so later tests cannot reach this fixture's channel.
    void TearDown() override { TAVODaemonManager::setDefaultChannel(nullptr); }

    // Scripts the method to return value whatever the arguments; value is captured by copy so it
    // outlives the caller.
    void answer(const QString& method, QVariant value) {
        channel_->answer(method, [value](const QVariantMap&) { return value; });
    }
    // Scripts the method to throw PlatformException with the given code and the message "daemon
    // unreachable"; the tests below expect that message to be either passed on or logged.
    void fail(const QString& method, const QString& code) {
        channel_->answer(method, [code](const QVariantMap&) -> QVariant {
            throw PlatformException(code, QStringLiteral("daemon unreachable"));
        });
    }

    std::shared_ptr<RecordingHostChannel> channel_ = std::make_shared<RecordingHostChannel>();
};

// Status and error come straight from the answer map, and an empty QVariant becomes "failed". Only
// ready and installed count as ready. failed, updated and requiresApproval also open the
// login-items settings, while an unknown status does neither.
TEST_F(DaemonManagerTest, PreflightStatuses) {
    struct Case {
        QVariant answer;
        QString status;
        std::optional<QString> error;
        bool ready;
        bool opensSettings;
    };
    const std::vector<Case> cases{
        {QVariant(), "failed", std::nullopt, false, true},
        {QVariantMap{{"status", "ready"}, {"error", QVariant()}}, "ready", std::nullopt, true, false},
        {QVariantMap{{"status", "installed"}}, "installed", std::nullopt, true, false},
        {QVariantMap{{"status", "updated"}, {"error", "v2"}}, "updated", "v2", false, true},
        {QVariantMap{{"status", "requiresApproval"}}, "requiresApproval", std::nullopt, false, true},
        {QVariantMap{{"status", "something"}}, "something", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        // A fresh channel for each case, because methods() accumulates calls and would carry one
        // case's settings call into the next.
        channel_ = std::make_shared<RecordingHostChannel>();
        TAVODaemonManager::setDefaultChannel(channel_);
        answer(QStringLiteral("preflightDaemon"), c.answer);
        const DaemonPreflightResult result = test::wait(TAVODaemonManager::preflightDaemon());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error) << qPrintable(c.status);
        EXPECT_EQ(result.isReady(), c.ready) << qPrintable(c.status);
        EXPECT_EQ(channel_->methods().contains("openSystemSettingsLoginItems"), c.opensSettings)
            << qPrintable(c.status);
    }
}

// A thrown channel error becomes a failed result carrying the exception's message instead of
// propagating.
TEST_F(DaemonManagerTest, PreflightNeverFails) {
    fail(QStringLiteral("preflightDaemon"), QStringLiteral("XPC_ERROR"));
    const DaemonPreflightResult result = test::wait(TAVODaemonManager::preflightDaemon());
    EXPECT_EQ(result, (DaemonPreflightResult{"failed", "daemon unreachable"}));
    EXPECT_EQ(result.toString(), QStringLiteral("DaemonPreflightResult(status: failed, error: daemon unreachable)"));
}

TEST_F(DaemonManagerTest, InvalidAnswersAreRefused) {
    int pipeEnds[2];
    // A real pipe supplies a valid descriptor whose closing can be checked. The write end is
    // closed at once because only the read end is handed over.
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[1]);
    // A descriptor without a name is closed, not leaked.
    answer(QStringLiteral("daemonCreateTunDevice"), QVariantMap{{"fd", qint64(pipeEnds[0])}});
    try {
        TAVODaemonManager::createTunDevice();
        ADD_FAILURE() << "no failure";
    } catch (const PlatformException& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("INVALID_RESPONSE"));
        EXPECT_EQ(failure.message, QStringLiteral("createTunDevice 返回无效数据"));
    }
    // F_GETFD returns -1 on a closed descriptor, so this shows the manager closed the fd it
    // refused.
    EXPECT_EQ(fcntl(pipeEnds[0], F_GETFD), -1);

    answer(QStringLiteral("daemonCreateTunDevice"), QVariantMap{{"ifname", "utun0"}});
    // An ifname without an fd is refused as well; here only the exception type is checked.
    EXPECT_THROW(TAVODaemonManager::createTunDevice(), PlatformException);

    // This gateway answer must also be refused, with an INVALID_RESPONSE message that names the
    // operation.
    answer(QStringLiteral("daemonGetDefaultGateway"), QVariantMap{{"gateway", "10.0.0.1"}});
    try {
        TAVODaemonManager::getDefaultGateway();
        ADD_FAILURE() << "no failure";
    } catch (const PlatformException& failure) {
        EXPECT_EQ(failure.code, QStringLiteral("INVALID_RESPONSE"));
        EXPECT_EQ(failure.message, QStringLiteral("getDefaultGateway 返回无效数据"));
    }
}

TEST_F(DaemonManagerTest, AnswersAndArguments) {
    // An fd of -1 is accepted as long as an ifname comes with it.
    answer(QStringLiteral("daemonCreateTunDevice"), QVariantMap{{"fd", qint64(-1)}, {"ifname", "utun4"}});
    const TunDevice device = TAVODaemonManager::createTunDevice();
    EXPECT_EQ(device.ifname, QStringLiteral("utun4"));
    // createTunDevice takes no argument but sends unit -1.
    EXPECT_EQ(channel_->calls().last().arguments, (QVariantMap{{"unit", qint64(-1)}}));

    // With no answer scripted, the call yields an empty list instead of failing.
    EXPECT_TRUE(TAVODaemonManager::getDefaultDNSServers().isEmpty());
    answer(QStringLiteral("daemonGetDefaultDNSServers"), QStringList{"1.1.1.1"});
    EXPECT_EQ(TAVODaemonManager::getDefaultDNSServers(), QStringList{"1.1.1.1"});

    // Search and supplemental match domains that are not given are sent as empty lists, and
    // overridePrimary is passed through unchanged.
    TAVODaemonManager::setDNS(QStringLiteral("utun4"), {"10.0.0.53"}, true);
    EXPECT_EQ(channel_->calls().last().arguments, (QVariantMap{{"device", "utun4"},
                                                               {"servers", QStringList{"10.0.0.53"}},
                                                               {"searchDomains", QStringList()},
                                                               {"overridePrimary", true},
                                                               {"supplementalMatchDomains", QStringList()}}));
}

TEST_F(DaemonManagerTest, MonitorFailuresAreLoggedNotPassedOn) {
    QStringList logged;
    // A root listener collects only this logger's messages; the previous listener is restored once
    // all the calls are done.
    const auto previous = AppLogger::setRootListener([&](const LogRecord& record) {
        if (record.loggerName == QLatin1String("TAVODaemonManager"))
            logged << record.message;
    });
    // Stopping and starting monitoring swallow the failure, while teardown rethrows it. The log
    // must hold exactly the two monitoring messages in call order, each ending with the
    // exception's message.
    fail(QStringLiteral("stopNetworkMonitoring"), QStringLiteral("XPC_ERROR"));
    fail(QStringLiteral("startNetworkMonitoring"), QStringLiteral("XPC_ERROR"));
    EXPECT_NO_THROW(TAVODaemonManager::stopNetworkMonitoring());
    EXPECT_NO_THROW(TAVODaemonManager::startNetworkMonitoring("10.0.0.1", "utun0", "", {}, 0));
    // Other operations pass the failure on.
    fail(QStringLiteral("daemonTeardown"), QStringLiteral("XPC_ERROR"));
    EXPECT_THROW(TAVODaemonManager::teardown(QStringLiteral("utun0"), std::nullopt), PlatformException);
    AppLogger::setRootListener(previous);
    EXPECT_EQ(logged,
              (QStringList{"停止网络路径监控失败: daemon unreachable", "启动网络路径监控失败: daemon unreachable"}));
}

} // namespace
} // namespace tavo::vpn
