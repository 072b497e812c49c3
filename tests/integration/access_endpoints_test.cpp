// The endpoint list of the app core against the reference backend on a loopback port: sign-in
// state, loading, refresh and selection, and the latency probes (scripted here, so that their
// order and timing are the test's; the real probe has its own tests).
#include "features/access_endpoint/presentation/qml/access_endpoints_page_model.h"
#include "core/utils/network_probe_utils.h"
#include "support/app_fixture.h"
#include "support/full_listener.h"
#include "support/reference_backend.h"

#include <QTest>
#include <qcoro/qcorotimer.h>

namespace tavo {
namespace {

using test::AppFixture;

// Runs the endpoint list state holder of the app core against the reference backend, with latency
// probes replaced by ScriptedProbes so that each test decides when and how every probe answers.
// The fixture points the container's gRPC config at the backend and gives the notifier a probe
// callback that forwards to the scripted probes. settled starts the notifier and waits for data;
// probed also waits until no probe is in progress. The tests check list order, a latency map keyed
// by endpoint id, selection across refreshes, toasts and activity records, and that probes end
// together with the notifier.
const QStringList kDemoEndpoints{"ep-lab-1", "ep-lab-2", "ep-gz-1"};
// Full method path, used with backend.callCount to tell whether and how often the list was
// fetched.
constexpr char kListMethod[] = "/connection.NetworkSiteService/ListAccessibleSites";

// Probe results by host; a held host answers only when released. With `silentPort` set, every
// probe is the real one against that port.
class ScriptedProbes {
public:
    // Records every host as started. With silentPort set, it probes that local port with a
    // one-minute timeout and records the end only after that returns. Otherwise it sleeps while
    // the host is held, then answers unreachable, or reachable with the host's scripted latency (7
    // when none is set) and "host:port" as server info.
    QCoro::Task<NetworkProbeResult> probe(QString host, qint64 port, const QObject* owner) {
        started.append(host);
        if (silentPort) {
            const NetworkProbeResult result =
                co_await probeTcpLatency(QStringLiteral("127.0.0.1"), *silentPort, std::chrono::minutes(1), owner);
            ended.append(host);
            co_return result;
        }
        // Polls in 2 ms sleeps rather than waiting on a signal, so a release takes effect at the
        // next tick.
        while (held.contains(host))
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (unreachable.contains(host))
            co_return NetworkProbeResult{.reachable = false, .responseTime = 5, .error = "Connection refused"};
        co_return NetworkProbeResult{.reachable = true,
                                     .responseTime = latency.value(host, 7),
                                     .serverInfo = host + ':' + QString::number(port)};
    }
    void release(const QString& host) { held.remove(host); }

    QStringList started;
    QStringList ended;
    // Set only in the teardown test, where probes against the listener stay in progress until the
    // notifier goes.
    std::optional<quint16> silentPort;
    QSet<QString> held;
    QSet<QString> unreachable;
    QHash<QString, qint64> latency;
};

class EndpointList : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        // Pointed at the reference backend before the notifier exists, so its first load reaches
        // it.
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        notifier = std::make_unique<AccessEndpointsNotifier>(
            container->state, container->auth, container->accessEndpointRepository, container->vpnNotifier,
            container->activityRecorder, container->toast,
            [this](QString host, qint64 port, const QObject* owner) {
                return probes.probe(std::move(host), port, owner);
            });
        // Clears toasts raised while setting up, so each test sees only its own.
        toasts.shown.clear();
    }
    void TearDown() override {
        // Calls still running (a sign-out's remote call, a superseded build's list) finish before
        // the holders they resume go.
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        notifier.reset();
        container.reset();
    }

    // Requests an OTP, reads the code the backend logged for that phone and signs in with it;
    // toasts from the sign-in are cleared.
    void signIn() {
        test::wait(
            container->authRepository.requestLoginOtpByPhone(QStringLiteral("+86"), QStringLiteral("13800138000")));
        test::wait(container->auth.loginWithOtp(
            QStringLiteral("+8613800138000"), backend.codeFromLog(QStringLiteral("sign-in code for +8613800138000"))));
        ASSERT_TRUE(container->auth.isSignedIn());
        toasts.shown.clear();
    }

    // Calls start on every use; after the wait, returns an empty list if the state holds no value.
    AccessEndpoints settled() {
        notifier->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().hasData(); }, 10000));
        return notifier->state().value().value_or(AccessEndpoints{});
    }

    // Waits until every probe has finished.
    AccessEndpoints probed() {
        AccessEndpoints state = settled();
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->probesInProgress().isEmpty(); }, 10000));
        // Falls back to the settled list if the state holds no value after the probes.
        return notifier->state().value().value_or(state);
    }

    static QStringList ids(const AccessEndpoints& state) {
        QStringList list;
        for (const AccessEndpoint& endpoint : state.endpoints)
            list << endpoint.endpointId;
        return list;
    }

    test::ReferenceBackend backend;
    ScriptedProbes probes;
    std::unique_ptr<AccessEndpointsNotifier> notifier;
};

TEST_F(EndpointList, SignedOutWarnsAndAsksTheBackendNothing) {
    const AccessEndpoints state = settled();
    EXPECT_TRUE(state.endpoints.isEmpty());
    EXPECT_FALSE(state.error);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::warning, "未登录，无法加载接入点列表", std::nullopt}}));
    EXPECT_EQ(backend.callCount(kListMethod), 0);
    waitForActivityFlush();
    EXPECT_TRUE(activityTexts().contains("warning 未登录，无法加载接入点列表"));
}

TEST_F(EndpointList, SignedInListsInTheBackendsOrderWithTheLatencyOfEachReachableEndpoint) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // One host is refused, so its endpoint gets no entry: the map below holds two of the three
    // ids, keyed by endpoint id rather than host.
    probes.unreachable = {"127.0.0.1"};
    probes.latency = {{"10.231.0.1", 3}, {"vpn.test", 9}};
    const AccessEndpoints state = probed();
    EXPECT_EQ(ids(state), kDemoEndpoints);
    EXPECT_EQ(state.endpointLatencyMap, (QMap<QString, qint64>{{"ep-lab-1", 3}, {"ep-lab-2", 9}}));
    EXPECT_FALSE(state.selectedEndpointId);
    EXPECT_FALSE(state.error);
    EXPECT_TRUE(toasts.shown.isEmpty());
    waitForActivityFlush();
    EXPECT_TRUE(activityTexts().contains("success 接入点列表加载完成"));
}

TEST_F(EndpointList, SigningOutRebuildsTheListEmpty) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_EQ(ids(probed()).size(), 3);
    test::wait(container->auth.logout());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notifier->state().hasData() && ids(*notifier->state().value()).isEmpty(); }, 10000));
    EXPECT_TRUE(toasts.shown.contains({ToastKind::warning, "未登录，无法加载接入点列表", std::nullopt}));
}

// The first load shows loading and then grid. A refresh must stay on grid with its cards and never
// pass through loading, which views records on every change.
TEST_F(EndpointList, TheScreenShowsTheFirstLoadCentredAndARefreshOverTheCards) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    AccessEndpointsPageModel page;
    page.setAccessEndpoints(notifier.get());
    EXPECT_EQ(page.view(), "loading");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.view() == "grid"; }, 10000));
    EXPECT_EQ(page.cards()->rowCount(), 3);
    probed();

    QStringList views;
    QObject::connect(&page, &AccessEndpointsPageModel::changed, [&] { views << page.view(); });
    page.refresh();
    EXPECT_TRUE(page.isRefreshing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isRefreshing(); }, 10000));
    EXPECT_FALSE(views.isEmpty());
    EXPECT_FALSE(views.contains("loading")) << qPrintable(views.join(' '));
    EXPECT_EQ(page.view(), "grid");
    EXPECT_EQ(page.cards()->rowCount(), 3);
}

TEST_F(EndpointList, RefreshKeepsOnlyASelectionThatIsStillListed) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    probed();
    notifier->selectEndpoint(*notifier->findEndpointById("ep-lab-2"));
    // The selection survives a refresh while its id is still listed.
    test::wait(notifier->refreshEndpoints());
    EXPECT_EQ(notifier->state().value()->selectedEndpointId, "ep-lab-2");
    // Latencies start over and are measured again at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().value()->endpointLatencyMap.size() == 3; }, 10000));

    // A copy carrying an id the backend never lists. After the refresh the selection is cleared;
    // the three list calls are the first load and two refreshes.
    AccessEndpoint gone = *notifier->findEndpointById("ep-lab-2");
    gone.endpointId = "ep-gone";
    notifier->selectEndpoint(gone);
    test::wait(notifier->refreshEndpoints());
    EXPECT_FALSE(notifier->state().value()->selectedEndpointId);
    EXPECT_EQ(backend.callCount(kListMethod), 3);
}

TEST_F(EndpointList, ProbesRunSideBySideOncePerEndpointAndEveryResultIsKept) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // All three hosts are held, so their probes stay in progress until released.
    probes.held = {"10.231.0.1", "vpn.test", "127.0.0.1"};
    settled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes.started.size() == 3; }, 5000));
    EXPECT_EQ(notifier->probesInProgress().size(), 3);

    // Selecting an endpoint whose probe runs starts no second one.
    notifier->selectEndpoint(*notifier->findEndpointById("ep-lab-1"));
    // ep-lab-2's probe is already running, so no new probe starts and started stays at three.
    test::wait(notifier->probeLatencyForEndpoint("ep-lab-2"));
    EXPECT_EQ(probes.started.size(), 3);

    // Finishing in reverse order keeps all three.
    probes.latency = {{"10.231.0.1", 1}, {"vpn.test", 2}, {"127.0.0.1", 3}};
    // Released in reverse list order; each result must land without wiping the others.
    for (const char* host : {"127.0.0.1", "vpn.test", "10.231.0.1"})
        probes.release(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->probesInProgress().isEmpty(); }, 5000));
    EXPECT_EQ(notifier->state().value()->endpointLatencyMap,
              (QMap<QString, qint64>{{"ep-lab-1", 1}, {"ep-lab-2", 2}, {"ep-gz-1", 3}}));
    EXPECT_EQ(notifier->state().value()->selectedEndpointId, "ep-lab-1");

    // An endpoint that stops answering loses its latency; nothing is reported.
    probes.unreachable = {"vpn.test"};
    test::wait(notifier->probeLatencyForEndpoint("ep-lab-2"));
    EXPECT_FALSE(notifier->state().value()->endpointLatencyMap.contains("ep-lab-2"));
    EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(EndpointList, ProbingAnUnlistedIdMeasuresNothingAndLeavesNoMark) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    probed();
    const int before = probes.started.size();
    // An unknown id starts no probe and is never marked in progress.
    test::wait(notifier->probeLatencyForEndpoint("ep-unknown"));
    EXPECT_EQ(probes.started.size(), before);
    EXPECT_FALSE(notifier->probesInProgress().contains("ep-unknown"));
}

TEST_F(EndpointList, ABackendFailureGivesAnEmptyListWithTheErrorAndAToast) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Loopback port 1 is given as the backend, so the next load is expected to fail to connect.
    container->appConfig.resetGrpcConfig({QStringLiteral("127.0.0.1:1"), false});
    toasts.shown.clear();
    const AccessEndpoints state = settled();
    EXPECT_TRUE(state.endpoints.isEmpty());
    ASSERT_TRUE(state.error);
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown.front().kind, ToastKind::error);
    EXPECT_EQ(toasts.shown.front().description, state.error);
    waitForActivityFlush();
    // The activity record is the same error text as the toast's description, with a prefix.
    EXPECT_TRUE(activityTexts().contains("error 加载接入点: " + *state.error));
}

// Quitting while endpoints are measured: every probe ends with the notifier, there and then (the
// event loop does not run again at exit), and nothing of it is left behind.
TEST_F(EndpointList, ProbesUnderWayEndWithTheirNotifier) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    test::FullListener silent;
    // Probes against the silent listener stay in progress, so all three are under way when the
    // notifier goes.
    probes.silentPort = silent.port();
    settled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->probesInProgress().size() == 3; }, 5000));
    EXPECT_TRUE(probes.ended.isEmpty());
    // Destroying the notifier must end all three probes at once: ended is full right after the
    // reset, with no event loop run.
    notifier.reset();
    EXPECT_EQ(probes.ended.size(), 3);
}

} // namespace
} // namespace tavo
