// The VPN engine against a real ocserv gateway and the real tavo-daemon, in network namespaces
// this test creates and removes itself (root only).

#include "core/logging/app_logger.h"
#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "gateway_testbed.h"
#include "platform/daemon/daemon_host_channel.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace tavo::test {
namespace {

using namespace std::chrono_literals;
using vpn::OpenConnectSession;
using vpn::OpenConnectSessionOptions;
using vpn::VpnAdapterDesktop;
using vpn::VpnConfig;
using vpn::VpnState;

// This is the gateway's address in the test network. The same address must appear in the anti-loop
// host route and in the daemon's monitor log line below.
constexpr char kGatewayUrl[] = "https://10.231.0.1:443/";

// Checks condition, then pumps the Qt event loop for up to 20 ms and sleeps 2 ms before checking
// again, so the adapter's signals can fill the recorder between checks. The condition is always
// evaluated before the deadline test, and it gives false only once more than timeout has passed.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Substring match over each line. "utun" therefore matches any route naming a utun device, and an
// empty list gives false.
bool contains(const std::vector<std::string>& lines, const std::string& fragment) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

// Indents each line by two spaces and ends it with a newline, for failure messages. An empty list
// gives "".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// Appends a random 64-bit number in base 36 (at most 13 digits) to prefix, so each test registers
// a fresh user and password.
QString randomText(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// What the engine published, in order, as short texts ("state:connected", "error:...", ...),
// plus the owner's message log lines.
struct Recorder {
    // Holds the session's worker lines (the 收到 prefix) and [STATE] lines, with the "session" and
    // "error:" entries from the adapter's signals, all in arrival order. The session test indexes
    // into this.
    std::vector<QString> events;
    // Every state published on stateStream. Tests compare the whole sequence, for example
    // {connected, idle} for a clean disconnect.
    std::vector<VpnState> states;
    std::vector<VpnException> errors;
    // One entry per statisticsStream answer. Tests read the last one.
    std::vector<vpn::VpnStats> stats;
    // Messages from logStream. The session test requires each to start with "[OC] ".
    std::vector<QString> progress;
    // Lines of the daemon client ("TAVODaemonManager").
    std::vector<QString> daemonClient;

    // True if any recorded event starts with prefix.
    bool has(const QString& prefix) const {
        return std::any_of(events.begin(), events.end(), [&](const QString& e) { return e.startsWith(prefix); });
    }
    // Events as indented lines, printed with failed assertions and dumped in TearDown.
    QString describe() const {
        QString text;
        for (const QString& event : events)
            text += QStringLiteral("  ") + event + QLatin1Char('\n');
        return text;
    }
};

// Each test gets a fresh testbed and a random gateway user, and log lines are captured through the
// root listener. After a failure, the engine, daemon and gateway logs are printed before the
// testbed is destroyed.
class VpnEngineE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The testbed creates network namespaces and runs the gateway and the daemon, so without
        // root nothing is built at all.
        if (!daemon::testing::isRoot())
            GTEST_SKIP() << "needs root: runs ocserv and tavo-daemon in network namespaces it creates";
        testbed_ = std::make_unique<GatewayTestbed>();
        user_ = randomText("u");
        password_ = randomText("p");
        // The user is added before any test starts the gateway, and config() sends the same pair.
        testbed_->addUser(user_, password_);
        // Replaces the process-wide listener and keeps the old one for TearDown. Of the session's
        // lines, only worker messages and [STATE] lines become events, which is what gives events
        // the fixed order checked in the session test.
        previousListener_ = AppLogger::setRootListener([this](const LogRecord& record) {
            if (record.loggerName == QLatin1String("TAVODaemonManager"))
                recorder_.daemonClient.push_back(record.message);
            if (record.loggerName != QLatin1String("OpenConnectSession"))
                return;
            if (record.message.startsWith(QStringLiteral("收到 ")) ||
                record.message.startsWith(QLatin1String("[STATE]")))
                recorder_.events.push_back(record.message);
        });
    }

    void TearDown() override {
        // The adapter is disposed first, so the session puts the network back while the daemon and
        // namespaces still exist. Only then are the listener restored and the testbed destroyed.
        if (adapter_)
            tavo::test::wait(adapter_->dispose());
        adapter_.reset();
        AppLogger::setRootListener(previousListener_);
        // Logs are dumped only for a failed test, and only if the testbed exists to supply the
        // daemon and gateway logs.
        if (HasFailure() && testbed_) {
            std::fprintf(stderr, "engine events:\n%s", qPrintable(recorder_.describe()));
            std::fprintf(stderr, "daemon log:\n%s", joined(testbed_->daemon().logLines()).c_str());
            std::fprintf(stderr, "gateway log:\n%s", testbed_->gatewayLog().c_str());
        }
        testbed_.reset();
    }

    // The daemon channel uses socket, or the testbed daemon's socket when none is given;
    // DaemonNotRunning passes a path with nothing behind it. Each signal is connected to a lambda
    // that appends to recorder_.
    void makeAdapter(std::optional<std::string> socket = std::nullopt) {
        DaemonHostChannelOptions channelOptions;
        channelOptions.socketPath = QString::fromStdString(socket.value_or(testbed_->daemonSocket()));
        OpenConnectSessionOptions options;
        options.daemonChannel = std::make_shared<DaemonHostChannel>(channelOptions);
        adapter_ = std::make_unique<VpnAdapterDesktop>(std::make_unique<OpenConnectSession>(options));
        // Puts the "session" marker into events, between the tunnel-info lines and the connected
        // state line.
        QObject::connect(&adapter_->session(), &OpenConnectSession::sessionStream,
                         [this](const vpn::SessionInfo&) { recorder_.events.push_back(QStringLiteral("session")); });
        QObject::connect(adapter_.get(), &vpn::VpnAdapter::stateStream,
                         [this](VpnState state) { recorder_.states.push_back(state); });
        QObject::connect(adapter_.get(), &vpn::VpnAdapter::errorStream, [this](const VpnException& error) {
            recorder_.errors.push_back(error);
            recorder_.events.push_back(QStringLiteral("error:") + error.toString());
        });
        QObject::connect(adapter_.get(), &vpn::VpnAdapter::statisticsStream,
                         [this](const vpn::VpnStats& stats) { recorder_.stats.push_back(stats); });
        QObject::connect(adapter_.get(), &vpn::VpnAdapter::logStream,
                         [this](const vpn::VpnLog& log) { recorder_.progress.push_back(log.message); });
    }

    // The port is fixed at 443 to match kGatewayUrl. The endpoint id is the same in every test.
    VpnConfig config(bool disableDtls = false, const QString& url = QString::fromLatin1(kGatewayUrl)) const {
        VpnConfig config;
        config.serverUrl = url;
        config.serverPort = 443;
        config.username = user_;
        config.password = password_;
        config.disableDtls = disableDtls;
        config.endpointId = QStringLiteral("ep-e2e");
        return config;
    }

    void connectAndWait(const VpnConfig& config) {
        // connect only starts the attempt. The wait ends at connected or at the first error, and
        // the next assertion tells the two apart. Callers wrap this in ASSERT_NO_FATAL_FAILURE so
        // a failed connect stops the test.
        tavo::test::wait(adapter_->connect(config));
        ASSERT_TRUE(waitUntil(
            [&] { return session().currentState() == VpnState::connected || !recorder_.errors.empty(); }, 20s))
            << "no connected state in time\n"
            << qPrintable(recorder_.describe());
        ASSERT_EQ(session().currentState(), VpnState::connected) << qPrintable(recorder_.describe());
    }

    // Runs an attempt that must fail and returns its one error.
    VpnException failedAttempt(const VpnConfig& config) {
        // Waits for the worker to end, not only for the error, so the state sequence is complete:
        // exactly error then idle, with no connected in between. If no error arrived, an empty
        // exception is returned so the caller's checks fail instead of reading an empty vector.
        tavo::test::wait(adapter_->connect(config));
        EXPECT_TRUE(waitUntil([&] { return !session().hasWorker(); }, 30s)) << "the worker did not end";
        EXPECT_EQ(recorder_.errors.size(), 1u) << qPrintable(recorder_.describe());
        EXPECT_EQ(recorder_.states, (std::vector<VpnState>{VpnState::error, VpnState::idle}));
        EXPECT_EQ(session().currentState(), VpnState::idle);
        return recorder_.errors.empty() ? VpnException(QString(), QString()) : recorder_.errors.front();
    }

    // After a session, the tunnel link, every utun route and the host route to the gateway must be
    // gone. resolv.conf must again hold only the physical nameserver.
    void expectNoTunnelLeft(const std::string& tunnel) {
        EXPECT_FALSE(testbed_->clientLinkExists(tunnel)) << tunnel << " still exists";
        const std::vector<std::string> routes = testbed_->clientRoutes();
        EXPECT_FALSE(contains(routes, "utun")) << joined(routes);
        EXPECT_FALSE(contains(routes, "10.231.0.1 via")) << joined(routes);
        EXPECT_EQ(testbed_->resolvConf(), "nameserver 192.0.2.53\n");
    }

    // Valid only after makeAdapter has run.
    OpenConnectSession& session() const { return adapter_->session(); }

    // Owns the namespaces, gateway and daemon. It is reset last in TearDown.
    std::unique_ptr<GatewayTestbed> testbed_;
    std::unique_ptr<VpnAdapterDesktop> adapter_;
    Recorder recorder_;
    // Random per test; see SetUp.
    QString user_;
    QString password_;
    // The listener that was in place before SetUp, put back in TearDown.
    AppLogger::Listener previousListener_;
};

// One row of the session test: the gateway's tunnel variant, and whether DTLS is turned off so
// only the TLS channel carries traffic.
struct SessionCase {
    const char* name;
    TunnelVariant variant;
    bool disableDtls;
};

// Lets gtest print a parameter by its name.
void PrintTo(const SessionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class VpnSessionE2eTest : public VpnEngineE2eTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(VpnSessionE2eTest, ConnectsCarriesTrafficAndUndoesEverythingOnDisconnect) {
    const SessionCase& param = GetParam();
    testbed_->startGateway(param.variant);
    makeAdapter();
    ASSERT_NO_FATAL_FAILURE(connectAndWait(config(param.disableDtls)));

    // The owner saw the worker's messages in the documented order.
    const std::optional<QString> tunnel = session().tunnelInterface();
    const std::optional<QString> address = session().tunnelAddress();
    ASSERT_TRUE(tunnel && address);
    // Five events are expected in order: the cmd_fd message, tunnel info without and then with the
    // address, the session marker, and the connected state line.
    ASSERT_GE(recorder_.events.size(), 5u) << qPrintable(recorder_.describe());
    EXPECT_TRUE(recorder_.events[0].startsWith(QStringLiteral("收到 cmd_fd: "))) << qPrintable(recorder_.describe());
    // The first tunnel info arrives before the address is known (addr=null). The second repeats
    // the interface with the assigned address.
    EXPECT_EQ(recorder_.events[1], QStringLiteral("收到 tunInfo: %1, addr=null").arg(*tunnel));
    EXPECT_EQ(recorder_.events[2], QStringLiteral("收到 tunInfo: %1, addr=%2").arg(*tunnel, *address));
    EXPECT_EQ(recorder_.events[3], QStringLiteral("session"));
    EXPECT_EQ(recorder_.events[4], QStringLiteral("[STATE] connected"));
    // The address comes from the gateway's 192.168.231.x pool, whose .1 is pinged below.
    EXPECT_TRUE(address->startsWith(QStringLiteral("192.168.231.")));
    const std::string dev = tunnel->toStdString();

    // A second connect is refused without touching the running session.
    try {
        // The refusal is thrown as a VpnException through wait, so reaching the next line means
        // the second connect was accepted.
        tavo::test::wait(adapter_->connect(config(param.disableDtls)));
        ADD_FAILURE() << "second connect accepted";
    } catch (const VpnException& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("CONNECTION_FAILED"));
        EXPECT_EQ(refused.message(), QStringLiteral("VPN已经在连接中或已连接"));
    }
    EXPECT_EQ(session().currentState(), VpnState::connected);

    // Traffic goes through the tunnel to the gateway's tunnel address.
    const auto ping = testbed_->inClient({"ping", "-c", "2", "-i", "0.2", "-W", "3", "192.168.231.1"});
    // Two pings 0.2 s apart, each with a 3 s reply timeout, to the gateway's tunnel address.
    EXPECT_EQ(ping.exitCode, 0) << ping.out << ping.err;

    const std::vector<std::string> routes = testbed_->clientRoutes();
    // Traffic to the gateway itself keeps the physical next hop, so the tunnel's own packets do
    // not loop into the tunnel.
    EXPECT_TRUE(contains(routes, "10.231.0.1 via 10.231.0.254")) << "anti-loop host route\n" << joined(routes);
    const std::string dns = testbed_->resolvConf();
    if (param.variant == TunnelVariant::full) {
        // Two /1 routes cover all of IPv4. They are more specific than the default route, so they
        // win without it being removed.
        EXPECT_TRUE(contains(routes, "0.0.0.0/1 dev " + dev)) << joined(routes);
        EXPECT_TRUE(contains(routes, "128.0.0.0/1 dev " + dev)) << joined(routes);
        // Full tunnel: the pushed servers replace the physical one.
        EXPECT_NE(dns.find("nameserver 192.168.231.1\nnameserver 192.168.231.2\n"), std::string::npos) << dns;
        EXPECT_EQ(dns.find("192.0.2.53"), std::string::npos) << dns;
    } else {
        EXPECT_FALSE(contains(routes, "0.0.0.0/1")) << joined(routes);
        EXPECT_TRUE(contains(routes, "192.168.231.0/24 dev " + dev)) << joined(routes);
        EXPECT_TRUE(contains(routes, "10.99.0.0/16 dev " + dev)) << joined(routes);
        EXPECT_TRUE(contains(routes, "10.99.5.0/24 via 10.231.0.254")) << "exclude route\n" << joined(routes);
        // Split tunnel: the pushed servers go in front of the physical one.
        const size_t vpnServer = dns.find("nameserver 192.168.231.1");
        const size_t physical = dns.find("nameserver 192.0.2.53");
        // Both servers must be present, and the VPN one must come first in the file.
        EXPECT_TRUE(vpnServer != std::string::npos && physical != std::string::npos && vpnServer < physical) << dns;
        // A host behind a split route is reached through the tunnel.
        const auto internal = testbed_->inClient({"ping", "-c", "1", "-W", "3", "10.99.1.1"});
        EXPECT_EQ(internal.exitCode, 0) << internal.out << internal.err;
    }
    // The monitor was started for this gateway, in this session's mode, before `connected`.
    const QString mode = param.variant == TunnelVariant::full ? QStringLiteral("0") : QStringLiteral("2");
    // Checks both sides of the monitor start: the daemon's own line, and the client's line, whose
    // mode is 0 for full and 2 for split.
    EXPECT_TRUE(testbed_->daemon().waitForLog("NetworkChangeMonitor: 开始监控网络变更 (vpnGateway=10.231.0.1)", 2s))
        << joined(testbed_->daemon().logLines());
    EXPECT_NE(std::find(recorder_.daemonClient.begin(), recorder_.daemonClient.end(),
                        QStringLiteral("网络路径监控已启动 (vpnGateway=10.231.0.1, mode=%1)").arg(mode)),
              recorder_.daemonClient.end());

    // Read at once after connect, so with DTLS off no DTLS line may have appeared. With DTLS on,
    // the line may come after connected, so it is polled for up to 5 s.
    const bool dtlsUp = std::any_of(recorder_.progress.begin(), recorder_.progress.end(), [](const QString& line) {
        return line.contains(QStringLiteral("Established DTLS"));
    });
    if (param.disableDtls) {
        EXPECT_FALSE(dtlsUp);
    } else {
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::any_of(recorder_.progress.begin(), recorder_.progress.end(), [](const QString& line) {
                    return line.contains(QStringLiteral("Established DTLS"));
                });
            },
            5s));
    }
    EXPECT_TRUE(std::all_of(recorder_.progress.begin(), recorder_.progress.end(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("[OC] ")); }));

    // Statistics: one answer per request, counting the pings.
    tavo::test::wait(adapter_->requestStats());
    // The answer arrives on statisticsStream. The counters must include at least the two pings
    // above.
    ASSERT_TRUE(waitUntil([&] { return !recorder_.stats.empty(); }, 5s));
    EXPECT_GE(recorder_.stats.back().packetsSent, 2);
    EXPECT_GE(recorder_.stats.back().packetsReceived, 2);
    EXPECT_GT(recorder_.stats.back().bytesSent, 0);

    // Disconnect with the cancel byte: the worker cleans up and reports idle.
    tavo::test::wait(adapter_->disconnect());
    // disconnect returns before the worker ends. Waiting for hasWorker to clear lets the state and
    // the cleanup settle before they are checked.
    ASSERT_TRUE(waitUntil([&] { return !session().hasWorker(); }, 15s));
    EXPECT_EQ(session().currentState(), VpnState::idle);
    EXPECT_TRUE(recorder_.errors.empty()) << qPrintable(recorder_.describe());
    // A clean disconnect publishes no error state between connected and idle.
    EXPECT_EQ(recorder_.states, (std::vector<VpnState>{VpnState::connected, VpnState::idle}));
    expectNoTunnelLeft(dev);
}

// Four runs: full and split tunnels, each with DTLS and with the TLS channel only. The last
// argument names each run after its case.
INSTANTIATE_TEST_SUITE_P(Variants, VpnSessionE2eTest,
                         ::testing::Values(SessionCase{"FullTunnelDtls", TunnelVariant::full, false},
                                           SessionCase{"FullTunnelCstpOnly", TunnelVariant::full, true},
                                           SessionCase{"SplitTunnelDtls", TunnelVariant::split, false},
                                           SessionCase{"SplitTunnelCstpOnly", TunnelVariant::split, true}),
                         [](const ::testing::TestParamInfo<SessionCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

// A gateway that pushes hundreds of split routes (more than one request to the daemon carries):
// every one is installed through the tunnel, and every one is gone after the disconnect.
TEST_F(VpnEngineE2eTest, HundredsOfSplitRoutesAreInstalledAndAllRemoved) {
    constexpr int kPushed = 600;
    std::vector<std::string> pushed;
    for (int i = 0; i < kPushed; ++i)
        pushed.push_back("172." + std::to_string(16 + i / 256) + "." + std::to_string(i % 256) + ".0/24");
    // Routes are pushed before the gateway starts, so its configuration includes them.
    testbed_->pushRoutes(pushed);
    testbed_->startGateway(TunnelVariant::split);
    makeAdapter();
    ASSERT_NO_FATAL_FAILURE(connectAndWait(config(true)));
    const std::string dev = session().tunnelInterface()->toStdString();

    const std::vector<std::string> routes = testbed_->clientRoutes();
    // Counts only 172.x /24 routes on the tunnel device. The trailing space keeps a device name
    // from matching a longer one that starts with it.
    const auto installed = std::count_if(routes.begin(), routes.end(), [&](const std::string& route) {
        return route.starts_with("172.") && route.find("/24 dev " + dev + " ") != std::string::npos;
    });
    EXPECT_EQ(installed, kPushed) << joined(routes);
    EXPECT_TRUE(contains(routes, "10.99.0.0/16 dev " + dev)) << joined(routes);
    EXPECT_TRUE(contains(routes, "10.99.5.0/24 via 10.231.0.254")) << "exclude route\n" << joined(routes);
    // The daemon logs each route with a dotted netmask. Seeing the last route shows that every
    // request carrying the list reached it.
    EXPECT_TRUE(testbed_->daemon().waitForLog("路由 ADD: 172.18.87.0/255.255.255.0 gw=direct", 2s));

    tavo::test::wait(adapter_->disconnect());
    ASSERT_TRUE(waitUntil([&] { return !session().hasWorker(); }, 15s));
    EXPECT_TRUE(recorder_.errors.empty()) << qPrintable(recorder_.describe());
    EXPECT_TRUE(testbed_->daemon().waitForLog("路由 DELETE: 172.18.87.0/255.255.255.0 gw=direct", 2s));
    expectNoTunnelLeft(dev);
    // The first pushed route must be gone as well as the last.
    EXPECT_FALSE(contains(testbed_->clientRoutes(), "172.16.0.0/24")) << joined(testbed_->clientRoutes());
}

TEST_F(VpnEngineE2eTest, WrongPasswordFailsAuthentication) {
    testbed_->startGateway(TunnelVariant::full);
    makeAdapter();
    // Only the password differs, so the user exists and only authentication fails.
    VpnConfig wrong = config();
    wrong.password = QStringLiteral("not-the-password");
    const VpnException error = failedAttempt(wrong);
    // ocserv asks again after a rejected password; after the third form it answers 401 and the
    // library gives up with -EINVAL.
    EXPECT_EQ(error.code(), QStringLiteral("invalidConfig"));
    EXPECT_EQ(error.message(), QStringLiteral("认证失败"));
    EXPECT_EQ(error.details(), QStringLiteral("无效参数或配置错误"));
    // The failed attempt left no tunnel route behind.
    EXPECT_FALSE(contains(testbed_->clientRoutes(), "utun"));
}

TEST_F(VpnEngineE2eTest, UntrustedGatewayCertificateIsRefused) {
    // The gateway presents a certificate the client does not trust. A progress line mentioning the
    // certificate shows where the attempt stopped.
    testbed_->startGateway(TunnelVariant::full, GatewayCertificate::untrusted);
    makeAdapter();
    const VpnException error = failedAttempt(config());
    EXPECT_EQ(error.code(), QStringLiteral("connectionFailed"));
    EXPECT_EQ(error.message(), QStringLiteral("认证失败"));
    EXPECT_EQ(error.details(), QStringLiteral("连接失败 - 请检查网络连接和服务器地址"));
    EXPECT_TRUE(std::any_of(recorder_.progress.begin(), recorder_.progress.end(), [](const QString& line) {
        return line.contains(QStringLiteral("certificate"), Qt::CaseInsensitive);
    }));
}

TEST_F(VpnEngineE2eTest, NoListenerAtTheAddress) {
    // Nothing listens at kGatewayUrl. The result has the same code and message as the certificate
    // case.
    makeAdapter(); // no gateway started
    const VpnException error = failedAttempt(config());
    EXPECT_EQ(error.code(), QStringLiteral("connectionFailed"));
    EXPECT_EQ(error.message(), QStringLiteral("认证失败"));
}

TEST_F(VpnEngineE2eTest, DaemonNotRunning) {
    testbed_->startGateway(TunnelVariant::full);
    // Nothing listens on the socket path with ".absent" appended, so the daemon channel cannot
    // connect.
    makeAdapter(testbed_->daemonSocket() + ".absent");
    const VpnException error = failedAttempt(config());
    EXPECT_EQ(error.code(), QStringLiteral("serviceUnavailable"));
    EXPECT_EQ(error.message(), QStringLiteral("守护进程未响应"));
    EXPECT_EQ(error.details(), QStringLiteral("请检查守护进程是否已安装并启用"));
}

TEST_F(VpnEngineE2eTest, GatewayKilledWhileConnected) {
    testbed_->startGateway(TunnelVariant::full);
    makeAdapter();
    ASSERT_NO_FATAL_FAILURE(connectAndWait(config()));
    const std::string dev = session().tunnelInterface()->toStdString();

    // Stops the gateway while the tunnel is up.
    testbed_->killGateway();
    // The library tries to reconnect for 20 s before its main loop gives up.
    ASSERT_TRUE(waitUntil([&] { return !session().hasWorker(); }, 60s)) << qPrintable(recorder_.describe());
    ASSERT_EQ(recorder_.errors.size(), 1u) << qPrintable(recorder_.describe());
    // Exactly one error, published between connected and idle. The network must still be put back
    // afterwards.
    EXPECT_EQ(recorder_.states, (std::vector<VpnState>{VpnState::connected, VpnState::error, VpnState::idle}));
    // After the reconnect window the library's main loop gives up with -EINVAL.
    EXPECT_EQ(recorder_.errors.front().code(), QStringLiteral("networkError"));
    EXPECT_EQ(recorder_.errors.front().message(), QStringLiteral("网络连接已断开"));
    expectNoTunnelLeft(dev);
}

TEST_F(VpnEngineE2eTest, DisposeWhileConnectedReturnsOnceTheNetworkIsPutBack) {
    testbed_->startGateway(TunnelVariant::full);
    makeAdapter();
    ASSERT_NO_FATAL_FAILURE(connectAndWait(config()));
    const std::string dev = session().tunnelInterface()->toStdString();

    // What the app does on quit: nothing of the session is left running once dispose returns.
    tavo::test::wait(adapter_->dispose());
    // Checked at once, without waiting: dispose must return only after the worker has ended.
    EXPECT_FALSE(session().hasWorker());
    EXPECT_EQ(session().currentState(), VpnState::idle); // stored, no longer published
    // Only connected was published; the final idle was never sent on stateStream.
    EXPECT_EQ(recorder_.states, std::vector<VpnState>{VpnState::connected});
    expectNoTunnelLeft(dev);
    // Reset here so TearDown has no adapter left to dispose.
    adapter_.reset();
}

TEST_F(VpnEngineE2eTest, DisposeWhileConnectingAbandonsTheAttempt) {
    testbed_->startGateway(TunnelVariant::full);
    makeAdapter();
    // dispose is called as soon as connect returns, while the attempt may still be in progress. An
    // abandoned attempt must publish no error.
    tavo::test::wait(adapter_->connect(config()));
    tavo::test::wait(adapter_->dispose());
    EXPECT_FALSE(session().hasWorker());
    EXPECT_EQ(session().currentState(), VpnState::idle);
    EXPECT_TRUE(recorder_.errors.empty()) << qPrintable(recorder_.describe());
    // However far the attempt got, nothing it configured stays behind.
    EXPECT_EQ(testbed_->resolvConf(), "nameserver 192.0.2.53\n");
    // The abandoned worker stops at its next step and frees its library handle.
    EXPECT_TRUE(waitUntil([&] { return !contains(testbed_->clientRoutes(), "utun"); }, 10s));
    // Reset so TearDown does not dispose again.
    adapter_.reset();
}

// IPv6 through the tunnel: ocserv with an IPv6 pool, the link with IPv6 and a physical default
// route, a host behind the tunnel (fd99::1) and one outside it (2001:db8:77::1).
struct Ipv6Case {
    const char* name;
    TunnelVariant variant;
};

// Lets gtest print a parameter by its name.
void PrintTo(const Ipv6Case& testCase, std::ostream* out) {
    *out << testCase.name;
}

class VpnIpv6E2eTest : public VpnEngineE2eTest, public ::testing::WithParamInterface<Ipv6Case> {
protected:
    // Runs "ip -6" with arguments in the client namespace and returns its standard output. The
    // exit status is ignored.
    std::string ipv6(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"ip", "-6"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testbed_->inClient(argv).out;
    }
    // Names the device the kernel would use to reach destination.
    std::string routeTo(const std::string& destination) const { return ipv6({"route", "get", destination}); }
    // Reads the device's transmitted-packet counter from sysfs, or returns -1 when the read fails.
    // It is compared before and after a ping to show where the pings went.
    long long transmittedPackets(const std::string& device) const {
        const auto counter = testbed_->inClient({"cat", "/sys/class/net/" + device + "/statistics/tx_packets"});
        return counter.exitCode == 0 ? std::stoll(counter.out) : -1;
    }
};

TEST_P(VpnIpv6E2eTest, TheTunnelCarriesIPv6AndAFullTunnelLeaksNone) {
    const Ipv6Case& param = GetParam();
    // full6 is the full-tunnel IPv6 variant; the only other case here is split6.
    const bool full = param.variant == TunnelVariant::full6;
    testbed_->startGateway(param.variant);
    makeAdapter();
    ASSERT_NO_FATAL_FAILURE(connectAndWait(config()));
    const std::string dev = session().tunnelInterface()->toStdString();

    // The gateway sends the address only as "addr/prefix" (the library's netmask6): it is on the
    // tunnel all the same.
    const std::string addresses = ipv6({"addr", "show", "dev", dev, "scope", "global"});
    // fd00:231: is the prefix of the gateway's IPv6 pool.
    EXPECT_NE(addresses.find("inet6 fd00:231:"), std::string::npos) << addresses << testbed_->gatewayLog();

    // A host behind the tunnel answers over IPv6 through it.
    EXPECT_NE(routeTo("fd99::1").find("dev " + dev), std::string::npos) << routeTo("fd99::1");
    const auto inside = testbed_->inClient({"ping", "-6", "-c", "2", "-i", "0.2", "-W", "3", "fd99::1"});
    EXPECT_EQ(inside.exitCode, 0) << inside.out << inside.err;

    // Looks up the route for a host outside the tunnel's networks. Full and split differ in which
    // device it uses.
    const std::string outside = routeTo("2001:db8:77::1");
    if (full) {
        // Nothing leaves by the physical link: an IPv6 destination outside goes into the tunnel.
        const std::string routes = ipv6({"route", "show"});
        // ::/1 and 8000::/1 together cover all of IPv6, and like the IPv4 pair they beat the
        // default route.
        EXPECT_NE(routes.find("::/1 dev " + dev), std::string::npos) << routes;
        EXPECT_NE(routes.find("8000::/1 dev " + dev), std::string::npos) << routes;
        EXPECT_NE(outside.find("dev " + dev), std::string::npos) << outside;
        const long long before = transmittedPackets(dev);
        const auto ping = testbed_->inClient({"ping", "-6", "-c", "3", "-i", "0.2", "-W", "3", "2001:db8:77::1"});
        EXPECT_EQ(ping.exitCode, 0) << ping.out << ping.err;
        // Three pings must add at least three packets to the tunnel's transmit counter.
        EXPECT_GE(transmittedPackets(dev) - before, 3) << "the pings did not go into the tunnel";
    } else {
        // Split tunnel: only the pushed IPv6 route goes into the tunnel.
        EXPECT_EQ(outside.find("dev " + dev), std::string::npos) << outside;
        // No "::/1 dev" route means no all-covering route was added.
        EXPECT_EQ(ipv6({"route", "show"}).find("::/1 dev"), std::string::npos);
    }

    tavo::test::wait(adapter_->disconnect());
    ASSERT_TRUE(waitUntil([&] { return !session().hasWorker(); }, 15s));
    EXPECT_TRUE(recorder_.errors.empty()) << qPrintable(recorder_.describe());
    // After disconnect, no IPv6 route may name a utun device and neither /1 half may remain. The
    // search for "::/1" also matches "8000::/1".
    const std::string routesAfter = ipv6({"route", "show"});
    EXPECT_EQ(routesAfter.find("utun"), std::string::npos) << routesAfter;
    EXPECT_EQ(routesAfter.find("::/1"), std::string::npos) << routesAfter;
    expectNoTunnelLeft(dev);
}

// Two runs, full and split, each named after its case.
INSTANTIATE_TEST_SUITE_P(Variants, VpnIpv6E2eTest,
                         ::testing::Values(Ipv6Case{"FullTunnel", TunnelVariant::full6},
                                           Ipv6Case{"SplitTunnel", TunnelVariant::split6}),
                         [](const ::testing::TestParamInfo<Ipv6Case>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
} // namespace tavo::test
