// From sign-in to tunnel through the app core's state holders, as the screens use them: the
// reference backend issues one-time credentials into the gateway's password file, ocserv and
// tavo-daemon run in network namespaces this test creates and removes (root only).
//
// Each test runs in a process of its own (ctest runs them one by one): the testbed moves the
// process into its client namespace before any gRPC thread exists, so the in-process backend and
// the app's channel share that namespace's loopback.

#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "features/account/application/sign_out_action.h"
#include "gateway_testbed.h"
#include "support/app_fixture.h"
#include "support/reference_backend.h"
#include "support/vpn_printers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tavo::test {
namespace {

using namespace std::chrono_literals;
using vpn::VpnState;

constexpr char kIssueMethod[] = "/connection.NetworkSiteService/IssueOneTimeCredential";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& fragment) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

class ConnectionControlE2e : public AppFixture {
protected:
    void SetUp() override {
        if (!daemon::testing::isRoot())
            GTEST_SKIP() << "needs root: runs ocserv and tavo-daemon in network namespaces it creates";
        testbed_ = std::make_unique<GatewayTestbed>();
        AppFixture::SetUp();
    }

    void TearDown() override {
        if (container) {
            wait(container->dispose());
            // A sign-out's remote call is awaited by nobody: it finishes before the container goes.
            EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        }
        if (HasFailure() && testbed_) {
            std::fprintf(stderr, "activity:\n%s\n", qPrintable(activity().join('\n')));
            std::fprintf(stderr, "daemon log:\n%s", joined(testbed_->daemon().logLines()).c_str());
            std::fprintf(stderr, "gateway log:\n%s", testbed_->gatewayLog().c_str());
        }
        // The container before the testbed whose daemon it talks to.
        container.reset();
        backend_.reset();
        store.reset();
        testbed_.reset();
    }

    // The backend writes credentials where the gateway reads them, unless told otherwise.
    void startApp(const QString& ocservPasswd, std::optional<std::string> daemonSocket = std::nullopt) {
        backend_ = std::make_unique<ReferenceBackend>(ocservPasswd);
        makeContainer(QString::fromStdString(daemonSocket.value_or(testbed_->daemonSocket())));
        container->appConfig.resetGrpcConfig({backend_->endpoint(), false});
        QObject::connect(&container->vpnNotifier, &StateNotifierBase::stateChanged,
                         [this] { states_.push_back(container->vpnNotifier.state()); });
        QObject::connect(&container->vpn.adapter(), &vpn::VpnAdapter::statisticsStream,
                         [this](const vpn::VpnStats& stats) { stats_.push_back(stats); });
    }
    void startApp() { startApp(QString::fromStdString(testbed_->passwordFile())); }

    void signIn() {
        wait(container->authRepository.requestLoginOtpByPhone(QStringLiteral("+86"), QStringLiteral("13800138000")));
        wait(container->auth.loginWithOtp(QStringLiteral("+8613800138000"),
                                          backend_->codeFromLog(QStringLiteral("sign-in code for +8613800138000"))));
        ASSERT_TRUE(container->auth.isSignedIn());
    }

    VpnNotifier& vpn() { return container->vpnNotifier; }
    vpn::OpenConnectSession& session() {
        return dynamic_cast<vpn::VpnAdapterDesktop&>(container->vpn.adapter()).session();
    }

    bool waitForState(VpnState state, std::chrono::milliseconds timeout) {
        return QTest::qWaitFor([&] { return vpn().state() == state; }, static_cast<int>(timeout.count()));
    }

    // The activity log once queued entries are delivered, oldest first.
    QStringList activity() {
        if (!container)
            return {};
        waitForActivityFlush();
        return activityTexts();
    }

    // The tunnel is gone and the namespace's routes and DNS are as before the session.
    void expectNothingLeft() {
        const std::vector<std::string> routes = testbed_->clientRoutes();
        EXPECT_FALSE(anyContains(routes, "utun")) << joined(routes);
        EXPECT_FALSE(anyContains(routes, "10.231.0.1 via")) << joined(routes);
        EXPECT_EQ(testbed_->resolvConf(), "nameserver 192.0.2.53\n");
    }

    std::unique_ptr<GatewayTestbed> testbed_;
    std::unique_ptr<ReferenceBackend> backend_;
    std::vector<VpnState> states_;
    std::vector<vpn::VpnStats> stats_;
};

TEST_F(ConnectionControlE2e, SignInListProbeConnectPingDisconnect) {
    testbed_->startGateway(TunnelVariant::full);
    startApp();
    ASSERT_NO_FATAL_FAILURE(signIn());

    // The list in the backend's order; only the gateway answers its probe (vpn.test does not
    // resolve here, nothing listens on 127.0.0.1:4443).
    AccessEndpointsNotifier& endpoints = container->accessEndpoints;
    endpoints.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoints.state().hasData(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoints.probesInProgress().isEmpty(); }, 15000));
    const AccessEndpoints list = *endpoints.state().value();
    QStringList ids;
    for (const AccessEndpoint& endpoint : list.endpoints)
        ids << endpoint.endpointId;
    EXPECT_EQ(ids, (QStringList{"ep-lab-1", "ep-lab-2", "ep-gz-1"}));
    EXPECT_EQ(list.endpointLatencyMap.keys(), QStringList{"ep-lab-1"});

    endpoints.selectEndpoint(*endpoints.findEndpointById("ep-lab-1"));
    ASSERT_TRUE(endpoints.state().value()->selectedEndpoint());
    wait(vpn().connect(endpoints.state().value()->selectedEndpoint()->endpointId));
    ASSERT_TRUE(waitForState(VpnState::connected, 30s)) << "state " << qPrintable(vpn::toString(vpn().state()));
    EXPECT_EQ(states_, (std::vector<VpnState>{VpnState::connecting, VpnState::authenticated, VpnState::connected}));
    EXPECT_EQ(backend_->callCount(kIssueMethod), 1);

    const auto ping = testbed_->inClient({"ping", "-c", "2", "-i", "0.2", "-W", "3", "192.168.231.1"});
    EXPECT_EQ(ping.exitCode, 0) << ping.out << ping.err;
    wait(vpn().requestStats());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stats_.empty(); }, 5000));
    EXPECT_GE(stats_.back().packetsReceived, 2);

    wait(vpn().disconnect());
    ASSERT_TRUE(waitForState(VpnState::idle, 15s));
    EXPECT_EQ(states_.back(), VpnState::idle);
    EXPECT_EQ(states_[3], VpnState::disconnecting);
    expectNothingLeft();

    // What the user reads in the activity log, in order (DTLS and keep-alive lines may fall in
    // between).
    const QStringList expected{"info 申请连接凭证...", "info 连接凭证申请成功", "success 连接成功！您的连接已加密",
                               "info 正在断开连接...", "success 已断开连接"};
    const QStringList recorded = activity();
    qsizetype from = 0;
    for (const QString& text : expected) {
        from = recorded.indexOf(text, from);
        ASSERT_GE(from, 0) << "missing or out of order: " << qPrintable(text) << "\n"
                           << qPrintable(recorded.join('\n'));
    }
    EXPECT_TRUE(recorded.contains("success 接入点列表加载完成"));
    EXPECT_TRUE(toasts.shown.contains({ToastKind::success, "连接成功！您的连接已加密", std::nullopt}));
}

// Failures before the engine runs: each ends in idle with its activity entry and error toast.
TEST_F(ConnectionControlE2e, DaemonNotRunningEndsInIdle) {
    testbed_->startGateway(TunnelVariant::full);
    startApp(QString::fromStdString(testbed_->passwordFile()), testbed_->daemonSocket() + ".absent");
    ASSERT_NO_FATAL_FAILURE(signIn());
    wait(vpn().connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(vpn().state(), VpnState::idle);
    EXPECT_EQ(backend_->callCount(kIssueMethod), 0);
    ASSERT_FALSE(toasts.shown.isEmpty());
    EXPECT_EQ(toasts.shown.back().kind, ToastKind::error);
    const QString advice = QStringLiteral("sudo systemctl enable --now tavo-daemon.socket");
    const QString description = toasts.shown.back().description.value_or(QString());
    EXPECT_TRUE(description.startsWith(QStringLiteral("服务不可用："))) << qPrintable(description);
    EXPECT_TRUE(description.contains(advice)) << qPrintable(description);
    EXPECT_TRUE(activity().last().startsWith("error 连接接入点: 服务不可用：")) << qPrintable(activity().last());
}

TEST_F(ConnectionControlE2e, TheBackendRefusingTheCredentialEndsInIdle) {
    testbed_->startGateway(TunnelVariant::full);
    startApp();
    ASSERT_NO_FATAL_FAILURE(signIn());
    wait(vpn().connect(QStringLiteral("ep-not-mine")));
    EXPECT_EQ(vpn().state(), VpnState::idle);
    EXPECT_EQ(backend_->callCount(kIssueMethod), 1);
    ASSERT_FALSE(toasts.shown.isEmpty());
    EXPECT_EQ(toasts.shown.back().kind, ToastKind::error);
    EXPECT_TRUE(activity().contains("error 连接接入点: 接入点不存在或无权访问"));
    EXPECT_FALSE(session().hasWorker());
}

TEST_F(ConnectionControlE2e, ACredentialTheGatewayRejectsEndsInErrorThenIdle) {
    testbed_->startGateway(TunnelVariant::full);
    startApp(QString()); // the backend issues credentials the gateway never hears of
    ASSERT_NO_FATAL_FAILURE(signIn());
    wait(vpn().connect(QStringLiteral("ep-lab-1")));
    ASSERT_TRUE(waitForState(VpnState::idle, 60s)) << qPrintable(vpn::toString(vpn().state()));
    EXPECT_EQ(states_, (std::vector<VpnState>{VpnState::connecting, VpnState::error, VpnState::idle}));
    ASSERT_FALSE(toasts.shown.isEmpty());
    EXPECT_EQ(toasts.shown.back(),
              (ToastRequest{ToastKind::error, "参数错误", QStringLiteral("配置无效，请检查站点配置信息")}));
    EXPECT_TRUE(activity().contains("error 连接错误: 配置无效，请检查站点配置信息"));
    expectNothingLeft();
}

TEST_F(ConnectionControlE2e, ASecondConnectDuringTheFirstOnlyLogs) {
    testbed_->startGateway(TunnelVariant::split);
    startApp();
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto first = vpn().connect(QStringLiteral("ep-lab-1"));
    wait(vpn().connect(QStringLiteral("ep-lab-1")));
    wait(std::move(first));
    // And again while the engine is on its way up.
    wait(vpn().connect(QStringLiteral("ep-lab-1")));
    ASSERT_TRUE(waitForState(VpnState::connected, 30s));
    EXPECT_EQ(backend_->callCount(kIssueMethod), 1);
    EXPECT_EQ(log.lines("VpnNotifier").count("FINE 已有连接请求正在处理中，忽略本次请求"), 2);
    EXPECT_EQ(toasts.shown.count({ToastKind::success, "连接成功！您的连接已加密", std::nullopt}), 1);
}

// Signing out (or quitting) during an attempt disconnects first. Wherever the attempt is — still
// asking the daemon and the backend, or already in the engine — it stops, ends in idle and
// leaves nothing behind; it never comes up afterwards.
TEST_F(ConnectionControlE2e, SignOutDuringAnAttemptStopsIt) {
    testbed_->startGateway(TunnelVariant::full);
    startApp();
    ASSERT_NO_FATAL_FAILURE(signIn());

    enum class Moment { beforeTheEngine, inTheEngine };
    for (Moment moment : {Moment::beforeTheEngine, Moment::inTheEngine}) {
        SCOPED_TRACE(moment == Moment::beforeTheEngine ? "before the engine" : "in the engine");
        auto attempt = vpn().connect(QStringLiteral("ep-lab-1"));
        if (moment == Moment::inTheEngine) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return session().hasWorker(); }, 10000));
        }
        wait(vpn().disconnect());
        wait(std::move(attempt));
        ASSERT_TRUE(waitForState(VpnState::idle, 15s)) << qPrintable(vpn::toString(vpn().state()));
        // Long enough for a surviving attempt to come up.
        QTest::qWait(3000);
        EXPECT_EQ(vpn().state(), VpnState::idle);
        EXPECT_FALSE(session().hasWorker());
        expectNothingLeft();
    }
    wait(container->auth.logout());
    EXPECT_FALSE(container->auth.isSignedIn());
    EXPECT_FALSE(toasts.shown.contains({ToastKind::success, "连接成功！您的连接已加密", std::nullopt}));
}

// The account screen's sign-out with a tunnel up: the question warns about the tunnel; cancelling
// changes nothing; confirming takes the tunnel down before signing out, and nothing is left in
// the routes or DNS.
TEST_F(ConnectionControlE2e, SigningOutWhileConnectedDisconnectsFirst) {
    testbed_->startGateway(TunnelVariant::full);
    startApp();
    ASSERT_NO_FATAL_FAILURE(signIn());
    wait(vpn().connect(QStringLiteral("ep-lab-1")));
    ASSERT_TRUE(waitForState(VpnState::connected, 30s)) << "state " << qPrintable(vpn::toString(vpn().state()));

    std::vector<std::string> events;
    QObject::connect(&vpn(), &StateNotifierBase::stateChanged,
                     [&] { events.push_back("vpn " + vpn::vpnStateName(vpn().state()).toStdString()); });
    QObject::connect(&container->auth, &StateNotifierBase::stateChanged, [&] {
        events.push_back(container->auth.isSignedIn() ? "signed in" : "auth changed, not signed in");
    });

    SignOutAction signOut(vpn(), container->auth);
    std::vector<SignOutPrompt> asked;
    bool answer = false;
    auto confirm = [&](SignOutPrompt prompt) -> QCoro::Task<bool> {
        asked.push_back(prompt);
        co_return answer;
    };
    auto shown = [] { return true; };

    EXPECT_FALSE(wait(signOut.run(confirm, shown)));
    EXPECT_EQ(vpn().state(), VpnState::connected);
    EXPECT_TRUE(container->auth.isSignedIn());
    EXPECT_TRUE(events.empty());

    answer = true;
    EXPECT_TRUE(wait(signOut.run(confirm, shown)));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], SignOutAction::prompt(true));
    EXPECT_FALSE(container->auth.isSignedIn());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "vpn disconnecting") << "the tunnel goes down before the sign-in";

    ASSERT_TRUE(waitForState(VpnState::idle, 15s)) << qPrintable(vpn::toString(vpn().state()));
    EXPECT_FALSE(session().hasWorker());
    expectNothingLeft();
}

} // namespace
} // namespace tavo::test
