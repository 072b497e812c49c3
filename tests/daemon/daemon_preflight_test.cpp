// The app's daemon channel on the daemon's socket: the readiness check (the daemon of the same
// build is "ready", a daemon of another version is "updated", no daemon or no version answer is
// "failed"), and a tunnel descriptor that does not reach the app.

#include "platform/daemon/daemon_host_channel.h"
#include "protocol/packet_socket.h"
#include "tests/support/netns_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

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

// A server on a real socket that answers every request with an error object, as a daemon that
// does not know the operation does.
class ErrorAnsweringServer {
public:
    explicit ErrorAnsweringServer(const std::string& path) : listener_(::socket(AF_UNIX, SOCK_SEQPACKET, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_.get(), 4) != 0)
            ADD_FAILURE() << "cannot listen on " << path;
        thread_ = std::thread([this] { serveOne(); });
    }
    ~ErrorAnsweringServer() {
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }

private:
    void serveOne() {
        const daemon::UniqueFd connection(::accept(listener_.get(), nullptr, nullptr));
        char buffer[4096];
        while (connection && ::recv(connection.get(), buffer, sizeof(buffer), 0) > 0) {
            daemon::DaemonReply reply;
            reply.mutable_error()->set_code(1);
            reply.mutable_error()->set_message("未知的操作");
            const std::string packet = reply.SerializeAsString();
            daemon::sendPacket(connection.get(), packet.data(), packet.size(), -1, MSG_NOSIGNAL);
        }
    }

    daemon::UniqueFd listener_;
    std::thread thread_;
};

TEST(DaemonPreflightTest, AVersionQueryAnsweredWithAnErrorIsFailed) {
    daemon::testing::TempDir dir;
    const std::string path = dir.path() + "/daemon.sock";
    ErrorAnsweringServer server(path);
    DaemonHostChannelOptions options;
    options.socketPath = QString::fromStdString(path);
    DaemonHostChannel channel(options);

    const QVariantMap result = channel.invokeMethod(QStringLiteral("preflightDaemon")).toMap();
    EXPECT_EQ(result.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_TRUE(result.value(QStringLiteral("error")).toString().contains(QStringLiteral("未知的操作")))
        << result.value(QStringLiteral("error")).toString().toStdString();
}

// The lowest descriptor number free in this process.
int lowestFreeDescriptor() {
    const int probe = ::dup(0);
    ::close(probe);
    return probe;
}

// The app's descriptor table is full when the tunnel device arrives: the kernel drops the
// descriptor and marks the control data truncated. The answer must not look like a device.
TEST(DaemonPreflightTest, ATunnelReplyWhoseDescriptorDidNotArriveHasNoFd) {
    if (!daemon::testing::isRoot())
        GTEST_SKIP() << "needs root: runs tavo-daemon in a network namespace";
    NetworkNamespace ns;
    DaemonProcess running(&ns);
    DaemonHostChannelOptions options;
    options.socketPath = QString::fromStdString(running.socketPath());
    DaemonHostChannel channel(options);
    // Connected first: the channel keeps this connection for the next call.
    channel.invokeMethod(QStringLiteral("daemonGetVersion"));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &full), 0);
    QVariantMap answer;
    try {
        answer = channel.invokeMethod(QStringLiteral("daemonCreateTunDevice"), {{QStringLiteral("unit"), qint64(-1)}})
                     .toMap();
    } catch (...) {
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(answer.value(QStringLiteral("ifname")).toString().startsWith(QStringLiteral("utun")));
    EXPECT_FALSE(answer.contains(QStringLiteral("fd"))) << "fd " << answer.value(QStringLiteral("fd")).toLongLong();
}

} // namespace
} // namespace tavo
