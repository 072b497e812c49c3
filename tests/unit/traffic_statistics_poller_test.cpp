// The control panel's statistics polling over a scripted engine and the real connection
// control: it asks for counters only while connected and shown, computes speeds from the
// samples, and starts from zero after a disconnect.
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/access_endpoint/domain/repositories/access_endpoint_repository.h"
#include "features/access_endpoint/presentation/traffic_statistics_poller.h"
#include "support/app_fixture.h"

#include <QTest>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using test::AppFixture;
using vpn::VpnState;
using Visibility = TrafficStatisticsPoller::Visibility;

// An engine whose counters grow by a fixed step on every request for statistics.
class CountingAdapter : public vpn::VpnAdapter {
public:
    QCoro::Task<void> connect(vpn::VpnConfig) override { co_return; }
    QCoro::Task<void> disconnect() override { co_return; }
    QCoro::Task<void> requestStats() override {
        ++requests;
        ++stats.durationSeconds;
        stats.bytesSent += 1000;
        stats.bytesReceived += 250'000;
        Q_EMIT statisticsStream(stats);
        co_return;
    }
    bool checkSession() override { return false; }
    QCoro::Task<std::optional<vpn::SessionInfo>> getSessionInfo() override { co_return std::nullopt; }
    QCoro::Task<void> dispose() override { co_return; }

    void report(VpnState state) { Q_EMIT stateStream(state); }

    int requests = 0;
    vpn::VpnStats stats;
};

class NoCredentials : public AccessEndpointRepository {
public:
    QCoro::Task<QList<AccessEndpoint>> listAccessibleEndpoints() override { co_return {}; }
    QCoro::Task<ConnectionTicket> issueOneTimeCredential(QString) override { co_return ConnectionTicket{}; }
};

class StatisticsPolling : public AppFixture {
protected:
    static constexpr auto interval = 50ms;

    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        test::wait(container->settings.future());
        vpn =
            std::make_unique<VpnNotifier>(container->state, adapter, credentials, container->settings,
                                          container->activityRecorder, container->toast, [] { return readyDaemon(); });
        poller = std::make_unique<TrafficStatisticsPoller>(*vpn, adapter, interval);
    }
    void TearDown() override {
        poller.reset();
        vpn.reset();
    }

    static QCoro::Task<vpn::DaemonPreflightResult> readyDaemon() {
        co_return vpn::DaemonPreflightResult{QStringLiteral("ready"), std::nullopt};
    }

    // The engine reports a state; connection control shows `connected` after its pause.
    void engineReports(VpnState state) {
        adapter.report(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return vpn->state() == state; }, 3000));
    }

    // Requests counted over a few intervals.
    int requestsOver(std::chrono::milliseconds span) {
        const int before = adapter.requests;
        QTest::qWait(static_cast<int>(span.count()));
        return adapter.requests - before;
    }

    CountingAdapter adapter;
    NoCredentials credentials;
    std::unique_ptr<VpnNotifier> vpn;
    std::unique_ptr<TrafficStatisticsPoller> poller;
};

TEST_F(StatisticsPolling, AsksNothingUnlessConnectedAndShown) {
    poller->setVisibility(Visibility::shown);
    EXPECT_EQ(requestsOver(4 * interval), 0) << "idle";

    poller->setVisibility(Visibility::hidden);
    engineReports(VpnState::connected);
    EXPECT_EQ(requestsOver(4 * interval), 0) << "connected with the window hidden";

    poller->setVisibility(Visibility::shown);
    EXPECT_EQ(adapter.requests, 1) << "asks at once when shown";
    EXPECT_GE(requestsOver(6 * interval), 3) << "then on every tick";

    poller->setVisibility(Visibility::hidden);
    EXPECT_EQ(requestsOver(4 * interval), 0) << "hidden again";
}

TEST_F(StatisticsPolling, SpeedsFromTheSamplesAndZeroAfterADisconnect) {
    poller->setVisibility(Visibility::shown);
    engineReports(VpnState::connected);
    EXPECT_EQ(poller->downloadKbps(), 0) << "the first sample shows no speed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return poller->downloadKbps() > 0; }, 2000));
    // Each step: one second of session clock, 1000 bytes up, 250000 bytes down.
    EXPECT_DOUBLE_EQ(poller->uploadKbps(), 8);
    EXPECT_DOUBLE_EQ(poller->downloadKbps(), 2000);

    engineReports(VpnState::idle);
    EXPECT_EQ(poller->uploadKbps(), 0);
    EXPECT_EQ(poller->downloadKbps(), 0);
    EXPECT_EQ(requestsOver(4 * interval), 0);

    // A new session's counters start low again: the first sample must not be compared with the
    // old session's last one.
    adapter.stats = {};
    engineReports(VpnState::connected);
    EXPECT_EQ(poller->downloadKbps(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return poller->downloadKbps() > 0; }, 2000));
    EXPECT_DOUBLE_EQ(poller->downloadKbps(), 2000);
}

} // namespace
} // namespace tavo
