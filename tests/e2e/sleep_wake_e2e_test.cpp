// The machine sleeps with the tunnel up, against a real ocserv gateway and the real tavo-daemon in
// network namespaces this test creates and removes itself (root only). A stand-in logind on a
// private system bus announces the sleep and the wake as logind does (PrepareForSleep); while the
// machine "sleeps", the engine (tavo-e2e-engine, run as a normal user) and the daemon are frozen
// with SIGSTOP for longer than the gateway's dead-peer time, and the gateway or the uplink may
// change meanwhile. On waking the engine checks its session at once: the tunnel carries traffic
// again when the gateway kept the session, and the session ends cleanly when it did not. When the
// uplink changed, the daemon wakes late (after the engine's first reconnect has left on the stale
// route), the order in which a check can hang.
//
// Each case prints how long it took from the wake to traffic flowing again (or to the end).

#include "engine_process.h"
#include "gateway_testbed.h"
#include "support/private_bus.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tavo::test {
namespace {

using namespace std::chrono_literals;
using daemon::testing::runCommand;
using Clock = std::chrono::steady_clock;

constexpr char kGatewayUrl[] = "https://10.231.0.1:443/";
// The gateway gives up on a silent client after this (a frozen machine is one), and keeps its
// session for the client's return much longer than the test sleeps.
constexpr GatewayTimeouts kTimeouts{.deadPeerSeconds = 2, .keepSessionSeconds = 300};

std::string randomText(const char* prefix) {
    return prefix + std::to_string(QRandomGenerator::global()->generate64());
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A private bus standing in for the system bus (open to every local user: the engine is a normal
// user) with a stand-in logind on it; DBUS_SYSTEM_BUS_ADDRESS points this process and the
// processes it starts there.
class StandInLogind {
public:
    StandInLogind() {
        if (const ::testing::AssertionResult started = bus_.start(); !started)
            throw std::runtime_error(started.message());
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8().constData(), 1);
        logind_ = spawn({"/usr/bin/python3", TAVO_STAND_IN_LOGIND});
        const auto waited = runCommand({"gdbus", "wait", "--system", "--timeout", "10", "org.freedesktop.login1"});
        if (waited.exitCode != 0)
            throw std::runtime_error("the stand-in logind is not on the bus: " + waited.err);
    }

    ~StandInLogind() {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        end(logind_);
    }

    // Returns once the signal is on the bus.
    bool prepareForSleep(bool sleeping) const {
        return runCommand({"gdbus", "call", "--system", "--dest", "org.freedesktop.login1", "--object-path",
                           "/org/freedesktop/login1", "--method", "test.tavo.LogindControl.PrepareForSleep",
                           sleeping ? "true" : "false"})
                   .exitCode == 0;
    }

private:
    PrivateBus bus_{PrivateBus::Users::everyone};
    pid_t logind_ = -1;
};

// What happens while the machine sleeps, and what the user then gets.
enum class WhileAsleep { nothing, gatewayRestarts, uplinkChanges };
enum class Outcome { tunnelWorks, sessionEnds };

struct SleepCase {
    const char* name;
    WhileAsleep whileAsleep;
    Outcome outcome;
};

void PrintTo(const SleepCase& sleepCase, std::ostream* out) {
    *out << sleepCase.name;
}

class SleepWakeE2eTest : public ::testing::TestWithParam<SleepCase> {
protected:
    void SetUp() override {
        if (!daemon::testing::isRoot())
            GTEST_SKIP() << "needs root: runs ocserv and tavo-daemon in network namespaces it creates";
        user_ = testUser();
        ASSERT_TRUE(user_) << "no user " TAVO_TEST_USER " to run the engine as (scripts/install-deps makes it)";
        testbed_ = std::make_unique<GatewayTestbed>(std::vector<std::string>{TAVO_E2E_ENGINE}, user_->gid);
        logind_ = std::make_unique<StandInLogind>();
        vpnUser_ = randomText("u");
        password_ = randomText("p");
        testbed_->addUser(QString::fromStdString(vpnUser_), QString::fromStdString(password_));
    }

    void TearDown() override {
        thaw();
        if (HasFailure() && engine_)
            std::fprintf(stderr, "engine output:\n%s", engine_->output().c_str());
        engine_.reset();
        if (HasFailure() && testbed_) {
            std::fprintf(stderr, "daemon log:\n%s", testbed_->daemon().logText().c_str());
            std::fprintf(stderr, "gateway log:\n%s", testbed_->gatewayLog().c_str());
        }
        logind_.reset();
        testbed_.reset();
    }

    void connectEngine() {
        engine_ = std::make_unique<EngineProcess>(
            std::vector<std::string>{TAVO_E2E_ENGINE, "--socket", testbed_->daemonSocket(), "--url", kGatewayUrl,
                                     "--user", vpnUser_, "--password", password_, "--follow-sleep"},
            user_);
        ASSERT_FALSE(engine_->waitForLine("connected ", 30s).empty()) << "no connected state in time";
        ASSERT_TRUE(pingsThroughTunnel(10s)) << "no answer through the tunnel";
    }

    // The gateway's tunnel address answers: one ping every 50 ms until the first answer.
    bool pingsThroughTunnel(std::chrono::seconds patience) const {
        return testbed_
                   ->inClient({"ping", "-n", "-q", "-c", "1", "-i", "0.05", "-w", std::to_string(patience.count()),
                               "192.168.231.1"})
                   .exitCode == 0;
    }

    // The engine's output lines from index `from` on, once a line starting with prefix is among
    // them (empty after the patience).
    std::vector<std::string> linesUntil(size_t from, const std::string& prefix, std::chrono::seconds patience) const {
        const auto deadline = Clock::now() + patience;
        do {
            const std::vector<std::string> lines = engine_->lines();
            for (size_t i = from; i < lines.size(); ++i) {
                if (lines[i].rfind(prefix, 0) == 0)
                    return {lines.begin() + static_cast<std::ptrdiff_t>(from),
                            lines.begin() + static_cast<std::ptrdiff_t>(i) + 1};
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return {};
    }

    void freeze() {
        frozen_ = {engine_->pid(), testbed_->daemon().pid()};
        for (pid_t pid : frozen_)
            kill(pid, SIGSTOP);
    }

    void thaw() {
        for (pid_t pid : frozen_)
            kill(pid, SIGCONT);
        frozen_.clear();
    }

    void thawEngineOnly() {
        kill(engine_->pid(), SIGCONT);
        std::erase(frozen_, engine_->pid());
    }

    std::unique_ptr<GatewayTestbed> testbed_;
    std::unique_ptr<StandInLogind> logind_;
    std::unique_ptr<EngineProcess> engine_;
    std::optional<TestUser> user_;
    std::vector<pid_t> frozen_;
    std::string vpnUser_;
    std::string password_;
};

TEST_P(SleepWakeE2eTest, TheSessionIsCheckedAtOnceOnWaking) {
    const SleepCase& sleepCase = GetParam();
    testbed_->startGateway(TunnelVariant::full, GatewayCertificate::trusted, kTimeouts);
    const std::string networkBefore = testbed_->clientNetworkSnapshot();
    const std::string resolvConfBefore = testbed_->resolvConf();
    ASSERT_NO_FATAL_FAILURE(connectEngine());

    ASSERT_TRUE(logind_->prepareForSleep(true));
    ASSERT_FALSE(engine_->waitForLine("sleeping", 10s).empty()) << "the engine did not hear of the sleep";
    freeze();
    // The gateway gives up on the silent client: its connection is closed, its session kept.
    ASSERT_TRUE(testbed_->waitForGatewayLog("temporarily closing session", 30s))
        << "the gateway did not notice the sleeping client";
    switch (sleepCase.whileAsleep) {
    case WhileAsleep::nothing:
        break;
    case WhileAsleep::gatewayRestarts:
        testbed_->stopGateway();
        testbed_->startGateway(TunnelVariant::full, GatewayCertificate::trusted, kTimeouts);
        break;
    case WhileAsleep::uplinkChanges:
        testbed_->switchUplink();
        break;
    }
    // The app may wake before the daemon has followed a new uplink: its first reconnect then
    // leaves on the stale route. The daemon catches up while the app checks.
    const bool daemonLate = sleepCase.whileAsleep == WhileAsleep::uplinkChanges;
    if (daemonLate)
        thawEngineOnly();
    else
        thaw();

    const size_t wokeAt = engine_->lines().size();
    const auto woke = Clock::now();
    ASSERT_TRUE(logind_->prepareForSleep(false));
    if (daemonLate) {
        ASSERT_FALSE(linesUntil(wokeAt, "state connecting", 30s).empty()) << "no check after waking";
        thaw();
    }

    if (sleepCase.outcome == Outcome::tunnelWorks) {
        ASSERT_TRUE(pingsThroughTunnel(60s)) << "no traffic through the tunnel after waking";
        const double seconds = std::chrono::duration<double>(Clock::now() - woke).count();
        std::printf("%s: wake -> traffic flows again: %.2f s\n", sleepCase.name, seconds);
        RecordProperty("wake_to_working_ms", static_cast<int>(seconds * 1000));
        // Never "connected" over a tunnel that carries nothing: the engine said it was checking,
        // and connected again once the gateway had taken the session back.
        const std::vector<std::string> after = linesUntil(wokeAt, "state connected", 30s);
        ASSERT_FALSE(after.empty()) << "no connected state after the check";
        EXPECT_EQ(after, (std::vector<std::string>{"woke checking", "state connecting", "state connected"}));
    } else {
        const std::vector<std::string> after = linesUntil(wokeAt, "state idle", 60s);
        const double seconds = std::chrono::duration<double>(Clock::now() - woke).count();
        ASSERT_FALSE(after.empty()) << "the session did not end after waking";
        std::printf("%s: wake -> session ended: %.2f s\n", sleepCase.name, seconds);
        RecordProperty("wake_to_ended_ms", static_cast<int>(seconds * 1000));
        ASSERT_GE(after.size(), 4u);
        EXPECT_EQ(after[0], "woke checking");
        EXPECT_EQ(after[1], "state connecting");
        EXPECT_NE(after[2].find("会话已过期"), std::string::npos) << after[2];
        EXPECT_EQ(after.back(), "state idle");
        EXPECT_EQ(std::count(after.begin(), after.end(), "state connected"), 0);
    }

    ASSERT_TRUE(engine_->stop(30s));
    if (sleepCase.whileAsleep != WhileAsleep::uplinkChanges) {
        EXPECT_EQ(testbed_->clientNetworkSnapshot(), networkBefore);
    }
    EXPECT_EQ(testbed_->resolvConf(), resolvConfBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SleepWakeE2eTest,
    ::testing::Values(SleepCase{"GatewayKeptTheSession", WhileAsleep::nothing, Outcome::tunnelWorks},
                      SleepCase{"GatewayRestarted", WhileAsleep::gatewayRestarts, Outcome::sessionEnds},
                      SleepCase{"UplinkChanged", WhileAsleep::uplinkChanges, Outcome::tunnelWorks}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tavo::test
