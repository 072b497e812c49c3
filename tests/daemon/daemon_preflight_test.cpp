// The app's readiness check against the real tavo-daemon on its socket: the daemon of the same
// build is "ready", a daemon of another version is "updated", no daemon is "failed".

#include "platform/daemon/daemon_host_channel.h"
#include "tests/support/netns_fixture.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using daemon::testing::DaemonProcess;
using daemon::testing::NetworkNamespace;

struct PreflightCase {
    const char* name;
    std::optional<QString> appVersion; // nothing: the app's own
    bool daemonRunning;
    QString expectedStatus;
    QString expectedErrorPart; // empty: no error
};

TEST(DaemonPreflightTest, StatusFollowsTheDaemonAndItsVersion) {
    if (!daemon::testing::isRoot())
        GTEST_SKIP() << "needs root: runs tavo-daemon in a network namespace";
    NetworkNamespace ns;
    DaemonProcess running(&ns);

    const std::vector<PreflightCase> cases{
        {"the daemon of this build", std::nullopt, true, QStringLiteral("ready"), {}},
        {"an app of another version", QStringLiteral("0.9.0"), true, QStringLiteral("updated"),
         QStringLiteral("守护进程版本 %1 与应用需要的版本 0.9.0 不一致").arg(QStringLiteral(TAVO_APP_VERSION))},
        {"no daemon on the socket", std::nullopt, false, QStringLiteral("failed"),
         QStringLiteral("sudo systemctl enable --now tavo-daemon.socket")},
    };
    for (const PreflightCase& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonHostChannelOptions options;
        options.socketPath = QString::fromStdString(running.socketPath());
        if (!c.daemonRunning)
            options.socketPath += QStringLiteral(".absent");
        if (c.appVersion)
            options.expectedVersion = *c.appVersion;
        DaemonHostChannel channel(options);

        const QVariantMap result = channel.invokeMethod(QStringLiteral("preflightDaemon")).toMap();
        EXPECT_EQ(result.value(QStringLiteral("status")).toString(), c.expectedStatus);
        const QString error = result.value(QStringLiteral("error")).toString();
        if (c.expectedErrorPart.isEmpty())
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.contains(c.expectedErrorPart)) << error.toStdString();
    }
}

} // namespace
} // namespace tavo
