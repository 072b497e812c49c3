// Faults while connected, against a real ocserv gateway and the real tavo-daemon in network
// namespaces this test creates and removes itself (root only): the app's engine process killed,
// the daemon restarted, the uplink switched. The engine runs as tavo-e2e-engine, a process of its
// own, so that it can die the way an app does, and as a normal user, as a person's app does.

#include "engine_process.h"
#include "gateway_testbed.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sstream>
#include <thread>

namespace tavo::test {
namespace {

using namespace std::chrono_literals;

constexpr char kGatewayUrl[] = "https://10.231.0.1:443/";

// Appends a 64-bit number from Qt's global generator to the prefix, so each run registers a fresh
// VPN user name and password on the gateway.
std::string randomText(const char* prefix) {
    return prefix + std::to_string(QRandomGenerator::global()->generate64());
}

// Formats lines for failure messages, each indented by two spaces and ended by a newline; an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// Names the parameterised instances; any variant other than full is named Split.
std::string nameOf(TunnelVariant variant) {
    return variant == TunnelVariant::full ? "Full" : "Split";
}

class VpnFaultE2eTest : public ::testing::Test {
protected:
    // Skips rather than fails without root, but a missing test user is a hard failure. The random
    // VPN credentials are added to the gateway here, before any test connects with them.
    void SetUp() override {
        if (!daemon::testing::isRoot())
            GTEST_SKIP() << "needs root: runs ocserv and tavo-daemon in network namespaces it creates";
        user_ = testUser();
        ASSERT_TRUE(user_) << "no user " TAVO_TEST_USER " to run the engine as (scripts/install-deps makes it)";
        testbed_ = std::make_unique<GatewayTestbed>(std::vector<std::string>{TAVO_E2E_ENGINE}, user_->gid);
        vpnUser_ = randomText("u");
        password_ = randomText("p");
        testbed_->addUser(QString::fromStdString(vpnUser_), QString::fromStdString(password_));
    }

    void TearDown() override {
        // The engine's output is printed before the engine object is destroyed. The engine also
        // goes before the testbed, so it is gone before the daemon and namespaces are torn down.
        if (HasFailure() && engine_)
            std::fprintf(stderr, "engine output:\n%s", engine_->output().c_str());
        engine_.reset();
        if (HasFailure() && testbed_) {
            std::fprintf(stderr, "daemon log:\n%s", joined(testbed_->daemon().logLines()).c_str());
            std::fprintf(stderr, "gateway log:\n%s", testbed_->gatewayLog().c_str());
        }
        testbed_.reset();
    }

    // Starts the gateway and records the client namespace as it is before any session.
    void startGateway(TunnelVariant variant) {
        testbed_->startGateway(variant);
        networkBefore_ = testbed_->clientNetworkSnapshot();
        resolvConfBefore_ = testbed_->resolvConf();
    }

    // Runs the engine as the test user with the daemon socket and the credentials on its command
    // line. It then checks, in order, a connected line within 30 s, that the process holds no root
    // privilege, and that a ping crosses the tunnel. Its ASSERTs only leave this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void connectEngine() {
        engine_ = std::make_unique<EngineProcess>(
            std::vector<std::string>{TAVO_E2E_ENGINE, "--socket", testbed_->daemonSocket(), "--url", kGatewayUrl,
                                     "--user", vpnUser_, "--password", password_},
            user_);
        const std::string connected = engine_->waitForLine("connected ", 30s);
        ASSERT_FALSE(connected.empty()) << "no connected state in time\n" << engine_->output();
        const std::optional<std::string> privilege = rootPrivilegeOf(engine_->pid());
        // gtest streams the message only when the assertion fails, which is exactly when the
        // optional holds a value, so the dereference has something to read.
        ASSERT_FALSE(privilege) << "the engine holds " << *privilege;
        ASSERT_TRUE(pingsThroughTunnel(10s)) << "no answer through the tunnel";
    }

    // The gateway's tunnel address answers (the session carries traffic).
    bool pingsThroughTunnel(std::chrono::seconds patience) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        // Uses do-while so at least one ping runs even with zero patience; each ping waits up to 1
        // s, so the loop can overrun the deadline by about one ping.
        do {
            if (testbed_->inClient({"ping", "-c", "1", "-W", "1", "192.168.231.1"}).exitCode == 0)
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    std::string clientRoute(const std::string& destination) const {
        for (const std::string& route : testbed_->clientRoutes()) {
            if (route.rfind(destination + " ", 0) == 0)
                return route;
        }
        return {};
    }

    void expectNetworkAsBefore() const {
        EXPECT_EQ(testbed_->clientNetworkSnapshot(), networkBefore_);
        EXPECT_EQ(testbed_->resolvConf(), resolvConfBefore_);
    }

    // Counts lines that contain the fragment, so a line holding it twice counts once.
    int daemonLogCount(const std::string& fragment) const {
        int count = 0;
        for (const std::string& line : testbed_->daemon().logLines())
            count += line.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }

    // Waits until the daemon has logged fragment `count` times in all.
    bool waitForDaemonLogCount(const std::string& fragment, int count, std::chrono::seconds patience) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        // Polls every 50 ms. Counts are totals over the whole log, so callers pass a baseline plus
        // the number of new lines they expect.
        while (daemonLogCount(fragment) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // A zero wait only checks output already received; it does not wait for more.
    bool engineReported(const std::string& prefix) const { return !engine_->waitForLine(prefix, 0ms).empty(); }

    std::unique_ptr<GatewayTestbed> testbed_;
    std::unique_ptr<EngineProcess> engine_;
    std::optional<TestUser> user_;
    std::string vpnUser_;
    std::string password_;
    std::string networkBefore_;
    std::string resolvConfBefore_;
};

class EngineKilledE2eTest : public VpnFaultE2eTest, public ::testing::WithParamInterface<TunnelVariant> {};

TEST_P(EngineKilledE2eTest, TheDaemonUndoesTheSessionOfAKilledEngine) {
    startGateway(GetParam());
    ASSERT_NO_FATAL_FAILURE(connectEngine());
    // The session must have changed the client network, or the later comparison with the snapshot
    // would prove nothing.
    ASSERT_NE(testbed_->clientNetworkSnapshot(), networkBefore_);
    const std::string pid = std::to_string(engine_->pid());

    // A kill leaves the engine no chance to clean up, so only the daemon can restore the network;
    // it logs the undo with the dead engine's pid.
    engine_->kill();

    ASSERT_TRUE(testbed_->daemon().waitForLog("客户端 (pid " + pid + ") 的网络配置已撤销", 30s));
    expectNetworkAsBefore();
}

// Instance names end in Full or Split, from nameOf.
INSTANTIATE_TEST_SUITE_P(Tunnels, EngineKilledE2eTest, ::testing::Values(TunnelVariant::full, TunnelVariant::split),
                         [](const auto& param) { return nameOf(param.param); });

class DaemonRestartE2eTest : public VpnFaultE2eTest, public ::testing::WithParamInterface<int> {};

// The parameter is the signal restartDaemon is given: SIGTERM for a stop, SIGKILL for a crash.
TEST_P(DaemonRestartE2eTest, TheSessionGoesOnAndEndsCleanlyAfterADaemonRestart) {
    startGateway(TunnelVariant::full);
    ASSERT_NO_FATAL_FAILURE(connectEngine());
    const std::string pid = std::to_string(engine_->pid());
    const std::string monitoringStarted = "开始监控网络变更 (vpnGateway=10.231.0.1)";
    // Baseline of monitoring starts already logged, so that only starts after the restart are
    // counted.
    const int startsBefore = daemonLogCount(monitoringStarted);

    ASSERT_TRUE(testbed_->restartDaemon(GetParam()));

    // The new daemon must log that it takes over the configuration of the engine with this pid.
    ASSERT_TRUE(testbed_->daemon().waitForLog("接管客户端 (pid " + pid + ") 的网络配置", 30s));
    // Monitoring twice in the new daemon: resumed from its state file, and asked for again by the
    // engine, which noticed its daemon connection closed.
    EXPECT_TRUE(waitForDaemonLogCount(monitoringStarted, startsBefore + 2, 30s))
        << daemonLogCount(monitoringStarted) - startsBefore << " starts after the restart";
    EXPECT_TRUE(pingsThroughTunnel(10s));
    // The engine must ride out the restart without reporting an error or falling back to idle.
    EXPECT_FALSE(engineReported("error ")) << engine_->output();
    EXPECT_FALSE(engineReported("state idle")) << engine_->output();

    // The new daemon undoes what the old one did: DNS included.
    ASSERT_TRUE(engine_->stop(30s)) << engine_->output();
    expectNetworkAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Signals, DaemonRestartE2eTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& param) { return param.param == SIGTERM ? "Stopped" : "Crashed"; });

TEST_F(VpnFaultE2eTest, ASessionWhoseDaemonDoesNotComeBackEndsWithAnError) {
    startGateway(TunnelVariant::split);
    ASSERT_NO_FATAL_FAILURE(connectEngine());

    // The daemon is stopped and not started again, unlike the restart test.
    testbed_->stopDaemon();

    // The engine waits 30 s for a new daemon, then gives up: the network can no longer be kept right.
    EXPECT_NE(engine_->waitForLine("error ", 60s).find("守护进程未响应"), std::string::npos) << engine_->output();
    // After the error the engine must also reach the idle state.
    EXPECT_FALSE(engine_->waitForLine("state idle", 30s).empty()) << engine_->output();
}

class UplinkSwitchE2eTest : public VpnFaultE2eTest, public ::testing::WithParamInterface<TunnelVariant> {};

TEST_P(UplinkSwitchE2eTest, TheSessionFollowsTheNewUplink) {
    startGateway(GetParam());
    ASSERT_NO_FATAL_FAILURE(connectEngine());
    // In split mode the routed subnet first goes via the first uplink's gateway, so its move to
    // the new uplink can be seen.
    if (GetParam() == TunnelVariant::split) {
        ASSERT_EQ(clientRoute("10.99.5.0/24").rfind("10.99.5.0/24 via 10.231.0.254", 0), 0u);
    }

    testbed_->switchUplink();

    // Routes are checked only after the daemon logs that it refreshed the gateway's host route
    // onto the new uplink's gateway.
    ASSERT_TRUE(testbed_->daemon().waitForLog("VPN 网关路由刷新成功: 10.231.0.1 via 10.232.0.254", 30s));
    EXPECT_EQ(clientRoute("10.231.0.1").rfind("10.231.0.1 via 10.232.0.254", 0), 0u) << clientRoute("10.231.0.1");
    if (GetParam() == TunnelVariant::split) {
        EXPECT_EQ(clientRoute("10.99.5.0/24").rfind("10.99.5.0/24 via 10.232.0.254", 0), 0u)
            << clientRoute("10.99.5.0/24");
    }
    // The library reconnects from the new address; traffic flows again.
    EXPECT_TRUE(pingsThroughTunnel(45s)) << engine_->output();

    // After the stop, no route may name the tunnel interface, the gateway's host route or the
    // split subnet, and resolv.conf must match its snapshot. The whole route snapshot is not
    // compared, because the uplink switch itself changes it.
    ASSERT_TRUE(engine_->stop(30s)) << engine_->output();
    const std::vector<std::string> routes = testbed_->clientRoutes();
    for (const std::string& route : routes) {
        EXPECT_EQ(route.find("utun"), std::string::npos) << joined(routes);
        EXPECT_NE(route.rfind("10.231.0.1 ", 0), 0u) << joined(routes);
        EXPECT_NE(route.rfind("10.99.5.0/24 ", 0), 0u) << joined(routes);
    }
    EXPECT_EQ(testbed_->resolvConf(), resolvConfBefore_);
}

// Same Full and Split naming as the engine-killed suite.
INSTANTIATE_TEST_SUITE_P(Tunnels, UplinkSwitchE2eTest, ::testing::Values(TunnelVariant::full, TunnelVariant::split),
                         [](const auto& param) { return nameOf(param.param); });

} // namespace
} // namespace tavo::test
