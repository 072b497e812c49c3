// The app's readiness check against the real tavo-daemon on its socket: the daemon of the same
// build is "ready", a daemon of another version is "updated", no daemon is "failed".

#include "platform/daemon/daemon_host_channel.h"
#include "tests/support/netns_fixture.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using daemon::testing::DaemonProcess;
using daemon::testing::NetworkNamespace;

enum class Daemon { serving, refusing, absent };

struct PreflightCase {
    const char* name;
    std::optional<QString> appVersion; // nothing: the app's own
    Daemon daemon;
    QString expectedStatus;
    QString expectedErrorPart; // empty: no error
};

TEST(DaemonPreflightTest, StatusFollowsTheDaemonAndItsVersion) {
    if (!daemon::testing::isRoot())
        GTEST_SKIP() << "needs root: runs tavo-daemon in a network namespace";
    NetworkNamespace ns;
    DaemonProcess running(&ns);
    daemon::testing::DaemonOptions strict;
    strict.allowClients = {"/bin/true"};
    DaemonProcess refusing(&ns, strict);

    const std::vector<PreflightCase> cases{
        {"the daemon of this build", std::nullopt, Daemon::serving, QStringLiteral("ready"), {}},
        {"an app of another version", QStringLiteral("0.9.0"), Daemon::serving, QStringLiteral("updated"),
         QStringLiteral("守护进程版本 %1 与应用需要的版本 0.9.0 不一致").arg(QStringLiteral(TAVO_APP_VERSION))},
        {"no daemon on the socket", std::nullopt, Daemon::absent, QStringLiteral("failed"),
         QStringLiteral("sudo systemctl enable --now tavo-daemon.socket")},
        // A copy of the app, or a build run from elsewhere: the error names the program the
        // daemon serves and where to read why.
        {"a daemon that refuses this program", std::nullopt, Daemon::refusing, QStringLiteral("failed"),
         QStringLiteral("守护进程只接受 %1，请从该路径启动 tavo；若仍失败，请执行 sudo systemctl restart "
                        "tavo-daemon.socket，并用 journalctl -t %2 查看原因")
             .arg(QStringLiteral(TAVO_INSTALLED_APP_EXE), QStringLiteral(TAVO_DAEMON_JOURNAL_ID))},
    };
    for (const PreflightCase& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonHostChannelOptions options;
        options.socketPath = QString::fromStdString(c.daemon == Daemon::refusing ? refusing.socketPath()
                                                                                 : running.socketPath());
        if (c.daemon == Daemon::absent)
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
