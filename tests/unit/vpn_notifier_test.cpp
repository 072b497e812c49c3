// Connection control over a scripted engine, daemon readiness and credential source, with the
// real settings, activity log and toasts of the app core. (The same chain against the real
// backend, daemon and gateway is the end-to-end test.)
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/access_endpoint/domain/repositories/access_endpoint_repository.h"
#include "support/app_fixture.h"
#include "support/vpn_printers.h"

#include <QTest>
#include <qcoro/qcorotimer.h>

namespace tavo {
namespace {

using test::AppFixture;
using vpn::DaemonPreflightResult;
using vpn::VpnState;

using namespace std::chrono_literals;

// Something a fake awaits until the test opens it.
class Gate {
public:
    // Gates start open, so a fake passes straight through unless a test has closed its gate.
    void open() { open_ = true; }
    void close() { open_ = false; }
    // Polls every 2 ms instead of being woken. A closed gate therefore holds the awaiting
    // coroutine until open() is called and the next poll runs.
    QCoro::Task<void> passed() {
        while (!open_)
            co_await QCoro::sleepFor(2ms);
    }

private:
    bool open_ = true;
};

class ScriptedAdapter : public vpn::VpnAdapter {
public:
    // Each config is recorded before the refusal check, so a refused start still counts in
    // configs.
    QCoro::Task<void> connect(vpn::VpnConfig config) override {
        configs.append(config);
        if (refuse)
            throw VpnException(QStringLiteral("CONNECTION_FAILED"), QStringLiteral("启动服务失败"));
        running = true;
        co_return;
    }
    QCoro::Task<void> disconnect() override {
        // Every call is counted. idle is emitted only when the engine is running and stopEmitsIdle
        // is set, and running is cleared first.
        ++disconnects;
        if (running && stopEmitsIdle) {
            running = false;
            Q_EMIT stateStream(VpnState::idle);
        }
        co_return;
    }
    QCoro::Task<void> requestStats() override { co_return; }
    // Each check is counted, and the result is simply `running`. false means there is no session
    // to check.
    bool checkSession() override {
        ++sessionChecks;
        return running;
    }
    QCoro::Task<std::optional<vpn::SessionInfo>> getSessionInfo() override {
        // Returns a copy of `session`, which is nullopt unless the test sets one.
        co_return std::optional<vpn::SessionInfo>(session);
    }
    QCoro::Task<void> dispose() override { co_return; }

    // Emits a state as though the engine had reported it.
    void report(VpnState state) { Q_EMIT stateStream(state); }

    QList<vpn::VpnConfig> configs;
    bool refuse = false;
    bool running = false;
    // A killed attempt reports idle from inside disconnect; a connected engine reports later.
    bool stopEmitsIdle = false;
    int disconnects = 0;
    int sessionChecks = 0;
    std::optional<vpn::SessionInfo> session;
};

class ScriptedCredentials : public AccessEndpointRepository {
public:
    QCoro::Task<QList<AccessEndpoint>> listAccessibleEndpoints() override { co_return {}; }
    // The endpoint is recorded before the gate is awaited, so a request shows up even while the
    // gate is closed. After the gate opens, a set failure is rethrown; otherwise a fixed ticket is
    // returned.
    QCoro::Task<ConnectionTicket> issueOneTimeCredential(QString endpointId) override {
        requested.append(endpointId);
        co_await gate.passed();
        if (failure)
            std::rethrow_exception(failure);
        co_return ConnectionTicket{.siteId = "site-1",
                                   .siteName = "本地测试网关",
                                   .endpointAddress = "10.231.0.1",
                                   .endpointPort = 443,
                                   .username = "otc_user",
                                   .password = "otc-secret",
                                   .expiresAt = UtcInstant::now()};
    }
    QStringList requested;
    std::exception_ptr failure;
    Gate gate;
};

class ConnectionControl : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        // The settings must finish loading before the notifier is built from them.
        test::wait(container->settings.future());
        notifier = std::make_unique<VpnNotifier>(container->state, adapter, credentials, container->settings,
                                                 container->activityRecorder, container->toast,
                                                 [this] { return preflight(); });
        // Records the notifier's state after every change, so tests can compare the whole
        // sequence.
        QObject::connect(notifier.get(), &StateNotifierBase::stateChanged,
                         [this] { states.append(notifier->state()); });
        QObject::connect(notifier.get(), &VpnNotifier::connectionNotice,
                         [this](const QString& title, const QString& description, VpnNoticeKind kind) {
                             // Only whether the notice kind is `failed` is kept, as a bool.
                             notices.append({title, description, kind == VpnNoticeKind::failed});
                         });
    }
    // Destroys the notifier while the container and the fakes it refers to still exist.
    void TearDown() override { notifier.reset(); }

    QCoro::Task<DaemonPreflightResult> preflight() {
        // Counted before the gate, so a preflight held at a closed gate already shows.
        ++preflights;
        co_await preflightGate.passed();
        // A copy: QCoro 0.8 moves from any non-const lvalue given to co_return.
        co_return DaemonPreflightResult(readiness);
    }

    // Oldest first.
    QStringList activity() {
        // Waits for pending activity entries to be written, so the returned list includes them.
        waitForActivityFlush();
        return activityTexts();
    }

    void connectAndPassThePause() {
        test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
        adapter.report(VpnState::connecting);
        // The engine's `connected` first shows as authenticated. The switch to connected follows
        // after a pause, which is waited for here for up to 3 s.
        adapter.report(VpnState::connected);
        ASSERT_EQ(notifier->state(), VpnState::authenticated);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state() == VpnState::connected; }, 3000));
    }

    ScriptedAdapter adapter;
    ScriptedCredentials credentials;
    // Ready unless a test changes it. preflight hands back a copy of whatever this holds at the
    // time it runs.
    DaemonPreflightResult readiness{QStringLiteral("ready"), std::nullopt};
    Gate preflightGate;
    int preflights = 0;
    std::unique_ptr<VpnNotifier> notifier;
    QList<VpnState> states;
    // What reaches the desktop's notifications: title, description, failed.
    QList<std::tuple<QString, QString, bool>> notices;
};

TEST_F(ConnectionControl, AGoodSessionReadsConnectingAuthenticatedConnectedDisconnectingIdle) {
    ASSERT_NO_FATAL_FAILURE(connectAndPassThePause());
    ASSERT_EQ(adapter.configs.size(), 1);
    const vpn::VpnConfig& config = adapter.configs.front();
    EXPECT_EQ(config.serverUrl, "https://10.231.0.1:443/");
    EXPECT_EQ(config.username, "otc_user");
    EXPECT_EQ(config.password, "otc-secret");
    EXPECT_EQ(config.endpointId, "ep-lab-1");
    EXPECT_FALSE(config.disableDtls);

    test::wait(notifier->disconnect());
    // A disconnect request moves the state to disconnecting at once, before the engine reports
    // anything.
    EXPECT_EQ(notifier->state(), VpnState::disconnecting);
    adapter.report(VpnState::disconnecting);
    adapter.report(VpnState::idle);

    EXPECT_EQ(states, (QList<VpnState>{VpnState::connecting, VpnState::authenticated, VpnState::connected,
                                       VpnState::disconnecting, VpnState::idle}));
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "连接成功！您的连接已加密", std::nullopt}}));
    EXPECT_EQ(notices, (QList<std::tuple<QString, QString, bool>>{{"连接成功！您的连接已加密", "", false}}));
    EXPECT_EQ(activity(), (QStringList{"info 申请连接凭证...", "info 连接凭证申请成功", "info 正在连接...",
                                       "success 连接成功！您的连接已加密", "info 正在断开连接...",
                                       "info 正在断开连接...", "success 已断开连接"}));
}

TEST_F(ConnectionControl, TheDtlsSettingReachesTheEngine) {
    test::wait(container->settings.setDtlsEnabled(false));
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    ASSERT_EQ(adapter.configs.size(), 1);
    EXPECT_TRUE(adapter.configs.front().disableDtls);
}

TEST_F(ConnectionControl, ASecondConnectWhileTheFirstRunsOnlyLogs) {
    // The first attempt is held at the credential request while a second connect arrives.
    credentials.gate.close();
    auto first = notifier->connect(QStringLiteral("ep-lab-1"));
    test::wait(notifier->connect(QStringLiteral("ep-lab-2")));
    credentials.gate.open();
    test::wait(std::move(first));
    // Still ignored while the engine is on its way up.
    adapter.report(VpnState::connecting);
    // After the first attempt has started the engine and it reports connecting, a further connect
    // is still only logged.
    test::wait(notifier->connect(QStringLiteral("ep-lab-2")));

    // Only the first request got as far as preflight, credentials and engine start.
    EXPECT_EQ(preflights, 1);
    EXPECT_EQ(credentials.requested, QStringList{"ep-lab-1"});
    EXPECT_EQ(adapter.configs.size(), 1);
    EXPECT_EQ(notifier->state(), VpnState::connecting);
    EXPECT_TRUE(log.lines("VpnNotifier").contains("FINE 已有连接请求正在处理中，忽略本次请求"));
}

struct NotReadyCase {
    const char* status;
    std::optional<QString> error;
    const char* title;
    const char* description;
};

TEST_F(ConnectionControl, ADaemonThatIsNotReadyEndsTheAttemptInIdle) {
    const QString advice = QStringLiteral("守护进程未运行：请执行 sudo systemctl enable --now tavo-daemon.socket");
    // "updated" and "requiresApproval" have fixed descriptions whatever the error text. "failed"
    // uses the host's error text when there is one, and otherwise the bare status in parentheses.
    const NotReadyCase cases[] = {
        {"updated", advice, "服务已更新", "服务有更新，请在系统设置 → 登录项中重新授权"},
        {"requiresApproval", advice, "连接异常", "服务未授权，请在系统设置中批准"},
        // What to do, not the bare status word, when the host says it.
        {"failed", advice, "连接异常", "服务不可用：守护进程未运行：请执行 sudo systemctl enable --now tavo-daemon.socket"},
        {"failed", std::nullopt, "连接异常", "服务不可用（failed）"},
    };
    for (const NotReadyCase& c : cases) {
        SCOPED_TRACE(c.status);
        // Toasts are cleared per case so that each case checks exactly one error toast.
        toasts.shown.clear();
        readiness = {QString::fromLatin1(c.status), c.error};
        test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
        EXPECT_EQ(notifier->state(), VpnState::idle);
        EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::error, c.title, QString::fromUtf8(c.description)}}));
        EXPECT_EQ(activity().last(), "error 连接接入点: " + QString::fromUtf8(c.description));
    }
    EXPECT_TRUE(credentials.requested.isEmpty());
    EXPECT_TRUE(adapter.configs.isEmpty());
}

// A credential failure ends in idle with one toast and without starting the engine.
TEST_F(ConnectionControl, ACredentialOrEngineStartFailureEndsInIdle) {
    credentials.failure =
        std::make_exception_ptr(GrpcException(QStringLiteral("PERMISSION_DENIED"), QStringLiteral("无权访问该接入点")));
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(notifier->state(), VpnState::idle);
    EXPECT_TRUE(adapter.configs.isEmpty());
    EXPECT_EQ(toasts.shown.size(), 1);

    credentials.failure = nullptr;
    // A refused engine start ends in idle too, and the activity line carries the exception's
    // message.
    adapter.refuse = true;
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(notifier->state(), VpnState::idle);
    EXPECT_EQ(toasts.shown.size(), 2);
    EXPECT_EQ(activity().last(), "error 连接接入点: 启动服务失败");
    // Not stuck: the next request is accepted.
    adapter.refuse = false;
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(adapter.configs.size(), 2);
}

TEST_F(ConnectionControl, AnEngineFailureShowsErrorThenIdle) {
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    adapter.report(VpnState::connecting);
    // The error stream supplies the toast, the activity line and a failed notice. The state
    // reports only move the state.
    Q_EMIT adapter.errorStream(VpnException(QStringLiteral("authFailed"), QStringLiteral("认证失败")));
    adapter.report(VpnState::error);
    adapter.report(VpnState::idle);
    EXPECT_EQ(states, (QList<VpnState>{VpnState::connecting, VpnState::error, VpnState::idle}));
    EXPECT_EQ(toasts.shown,
              (QList<ToastRequest>{{ToastKind::error, "认证失败", QStringLiteral("认证失败，请检查账户或证书")}}));
    EXPECT_TRUE(activity().contains("error 连接错误: 认证失败，请检查账户或证书"));
    EXPECT_EQ(notices, (QList<std::tuple<QString, QString, bool>>{{"认证失败", "认证失败，请检查账户或证书", true}}));
    // The request is over: a new one is accepted.
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(adapter.configs.size(), 2);
}

TEST_F(ConnectionControl, IdleDuringThePauseCancelsTheSwitchToConnected) {
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    adapter.report(VpnState::connected);
    adapter.report(VpnState::idle);
    // Waits past the notifier's connected pause, so that a switch to connected, had it not been
    // cancelled, would have shown.
    QTest::qWait(static_cast<int>(VpnNotifier::connectedDelay.count()) + 300);
    EXPECT_EQ(states, (QList<VpnState>{VpnState::connecting, VpnState::authenticated, VpnState::idle}));
}

TEST_F(ConnectionControl, ARunningSessionFoundAtStartIsAdoptedSilently) {
    // At start the notifier wants a restore. Reading a session that the engine reports adopts it
    // as connected with no toast or activity, and clears that need.
    EXPECT_TRUE(notifier->needRestore());
    adapter.session = vpn::SessionInfo{QStringLiteral("1700000000000"), QStringLiteral("10.231.0.1")};
    EXPECT_TRUE(test::wait(notifier->getSessionInfo()).has_value());
    EXPECT_EQ(notifier->state(), VpnState::connected);
    EXPECT_FALSE(notifier->needRestore());
    EXPECT_TRUE(toasts.shown.isEmpty());
    EXPECT_TRUE(activity().isEmpty());
}

TEST_F(ConnectionControl, ProgressLinesThatMatterReachTheActivityLog) {
    // Of the three lines, only the first and the third produce activity entries. The debug-level
    // line produces none.
    Q_EMIT adapter.logStream(
        {vpn::LogLevel::info, QStringLiteral("[OC] Got DTLS DPD response"), QDateTime::currentDateTime()});
    Q_EMIT adapter.logStream(
        {vpn::LogLevel::debug, QStringLiteral("[OC] got dtls dpd response"), QDateTime::currentDateTime()});
    Q_EMIT adapter.logStream(
        {vpn::LogLevel::info, QStringLiteral("[OC] Send DTLS DPD; DTLS dead"), QDateTime::currentDateTime()});
    EXPECT_EQ(activity(), (QStringList{"info 连接状态正常", "warning DTLS 连接失败，已切换至 CSTP"}));
}

// A disconnect while the attempt still waits for the daemon or the backend stops it: the
// engine is never started and the state ends in idle.
TEST_F(ConnectionControl, ADisconnectBeforeTheEngineStartsStopsTheAttempt) {
    // Runs once with the preflight held and once with the credential request held.
    for (Gate* gate : {&preflightGate, &credentials.gate}) {
        adapter.configs.clear();
        gate->close();
        auto attempt = notifier->connect(QStringLiteral("ep-lab-1"));
        // A disconnect while the attempt is held ends in idle at once.
        test::wait(notifier->disconnect());
        EXPECT_EQ(notifier->state(), VpnState::idle);
        gate->open();
        // Once released, the held attempt finishes without starting the engine or showing a toast.
        test::wait(std::move(attempt));
        EXPECT_TRUE(adapter.configs.isEmpty());
        EXPECT_EQ(notifier->state(), VpnState::idle);
        EXPECT_TRUE(toasts.shown.isEmpty());
    }
    // And a new request afterwards goes all the way.
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(adapter.configs.size(), 1);
}

// Once the engine runs, a disconnect stops it (the adapter kills the worker, which reports idle).
TEST_F(ConnectionControl, ADisconnectWhileTheEngineConnectsEndsInIdle) {
    // Makes the fake engine report idle from inside disconnect, as a killed worker would.
    adapter.stopEmitsIdle = true;
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    adapter.report(VpnState::connecting);
    test::wait(notifier->disconnect());
    EXPECT_EQ(adapter.disconnects, 1);
    EXPECT_EQ(notifier->state(), VpnState::idle);
    // A late "connected" of the stopped attempt cannot arrive; a new request is accepted.
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(adapter.configs.size(), 2);
}

TEST_F(ConnectionControl, ADisconnectWithNothingRunningEndsInIdle) {
    test::wait(notifier->disconnect());
    EXPECT_EQ(notifier->state(), VpnState::idle);
    // Even with nothing running, the state passes through disconnecting before idle.
    EXPECT_EQ(states, (QList<VpnState>{VpnState::disconnecting, VpnState::idle}));
}

// On waking with the tunnel up, the engine checks its session. The state leaves `connected` at
// once; a session the gateway kept comes back quietly (no new "connected" toast), one it lost ends
// with the engine's error toast and idle, ready for a new connect.
TEST_F(ConnectionControl, WakingWithTheTunnelUpChecksTheSession) {
    ASSERT_NO_FATAL_FAILURE(connectAndPassThePause());
    toasts.shown.clear();
    notices.clear();
    states.clear();

    // The session check runs within checkAfterWake, and the state leaves connected at once while
    // the check is marked in progress.
    notifier->checkAfterWake();
    EXPECT_EQ(adapter.sessionChecks, 1);
    EXPECT_EQ(notifier->state(), VpnState::connecting);
    EXPECT_TRUE(notifier->isCheckingAfterWake());
    adapter.report(VpnState::connecting);
    // The engine's return to connected ends the check without a toast or a notice.
    adapter.report(VpnState::connected);
    EXPECT_FALSE(notifier->isCheckingAfterWake());
    EXPECT_EQ(states, (QList<VpnState>{VpnState::connecting, VpnState::connected}));
    EXPECT_TRUE(toasts.shown.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    // Compares only the lines from the start of the check onward.
    EXPECT_EQ(activity().mid(activity().indexOf("info 正在检测连接状态")),
              (QStringList{"info 正在检测连接状态", "info 连接状态正常"}));

    // The gateway has forgotten the session this time.
    states.clear();
    notifier->checkAfterWake();
    adapter.report(VpnState::connecting);
    Q_EMIT adapter.errorStream(VpnException(QStringLiteral("sessionExpired"), QStringLiteral("会话已过期")));
    adapter.report(VpnState::error);
    // Cleared before idle so that the engine no longer counts as running.
    adapter.running = false;
    adapter.report(VpnState::idle);
    EXPECT_EQ(states, (QList<VpnState>{VpnState::connecting, VpnState::error, VpnState::idle}));
    EXPECT_EQ(toasts.shown,
              (QList<ToastRequest>{{ToastKind::error, "会话过期", QStringLiteral("会话已过期，请重新连接")}}));
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(activity().contains("error 连接错误: 会话已过期，请重新连接"));
    test::wait(notifier->connect(QStringLiteral("ep-lab-1")));
    EXPECT_EQ(adapter.configs.size(), 2);
}

TEST_F(ConnectionControl, WakingWithoutATunnelChangesNothing) {
    // With no tunnel up, the engine is not even asked to check its session.
    notifier->checkAfterWake();
    EXPECT_EQ(adapter.sessionChecks, 0);
    EXPECT_TRUE(states.isEmpty());

    // Connected as far as the screens know, but the engine has nothing to check.
    ASSERT_NO_FATAL_FAILURE(connectAndPassThePause());
    // The screens show connected, but the engine reports no session. The check is made, yet the
    // state stays and nothing is logged.
    adapter.running = false;
    states.clear();
    notifier->checkAfterWake();
    EXPECT_EQ(adapter.sessionChecks, 1);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(activity().contains("info 正在检测连接状态"));
}

// A disconnect while the engine checks its session waits for the engine to end it.
TEST_F(ConnectionControl, ADisconnectDuringTheCheckEndsThroughTheEngine) {
    ASSERT_NO_FATAL_FAILURE(connectAndPassThePause());
    notifier->checkAfterWake();
    adapter.report(VpnState::connecting);
    test::wait(notifier->disconnect());
    EXPECT_EQ(notifier->state(), VpnState::disconnecting);
    // Once a disconnect is requested during the check, the engine's `connected` no longer changes
    // the state. Only its idle ends it.
    adapter.report(VpnState::connected);
    EXPECT_EQ(notifier->state(), VpnState::disconnecting);
    adapter.report(VpnState::idle);
    EXPECT_EQ(notifier->state(), VpnState::idle);
    // The disconnect is logged as finished exactly once, and the interrupted check never logs the
    // connection as healthy.
    EXPECT_EQ(activity().count("success 已断开连接"), 1);
    EXPECT_FALSE(activity().contains("info 连接状态正常"));
}

} // namespace
} // namespace tavo
