// Connection control against the bare engine, side by side in one run (scripts/bench-connect):
// VpnNotifier.connect → the engine's `connected` (daemon readiness, one-time credential, settings,
// engine start) against the engine's own connect → `connected` with a credential fetched
// beforehand, plus the two round trips the chain adds, each on its own. Runs inside the stack's
// client namespace (scripts/testbed/stack run) with the reference backend in this process.
//
//   tavo-connect-bench --passwd FILE [ROUNDS]

#include "app/app_container.h"
#include "app/bootstrap.h"
#include "app/record_adapters.h"
#include "core/device/linux_device_info_source.h"
#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "features/access_endpoint/data/mappers/vpn_config_mapper.h"
#include "platform/daemon/daemon_host_channel.h"
#include "support/reference_backend.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <boxstore/box_store.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavo;
using vpn::VpnState;

namespace {

// Settings host channel that answers false to every method, so the container runs without a real
// settings host.
class NoSettingsChannel : public HostChannel {
public:
    QString name() const override { return QStringLiteral("bench/settings"); }
    QVariant invokeMethod(const QString&, const QVariantMap&) override { return false; }
};

// Takes the vector by value so sorting leaves the caller's samples untouched. An odd count gives
// the middle value and an even one the mean of the two middle values; for example, {3,1,4,2} sorts
// to {1,2,3,4} and gives 2.5. It needs at least one sample.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds with sub-millisecond precision, taken from the timer's nanosecond count.
double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // A bad command line exits with 2. ROUNDS defaults to 7, and a non-numeric value reads as 0.
    if (args.size() < 2 || args[0] != QLatin1String("--passwd")) {
        std::fprintf(stderr, "usage: tavo-connect-bench --passwd FILE [ROUNDS]\n");
        return 2;
    }
    const QString passwd = args[1];
    const int rounds = args.size() > 2 ? args[2].toInt() : 7;

    // The backend runs in this process, and its log supplies the sign-in code below.
    test::ReferenceBackend backend(passwd);
    QTemporaryDir dir;
    boxstore::BoxStore store(dir.path().toStdString());
    openStartupBoxes(store);
    SecureStorageService secrets(QStringLiteral("tavo-bench"), SecretPersistence::memoryOnly);
    LinuxDeviceInfoSource deviceSource;
    DeviceInfoService deviceInfo(deviceSource, secrets);
    AppContainer container(store, StartupServices{secrets, deviceInfo, test::wait(deviceInfo.getDeviceInfo()),
                                                  std::nullopt, std::make_unique<NoSettingsChannel>(),
                                                  std::make_shared<DaemonHostChannel>(DaemonHostChannelOptions{})});
    container.appConfig.resetGrpcConfig({backend.endpoint(), false});
    test::wait(container.authRepository.requestLoginOtpByPhone(QStringLiteral("+86"), QStringLiteral("13800138000")));
    // Signs in with the one-time code read back from the reference backend's log, so no human
    // input is needed.
    test::wait(container.auth.loginWithOtp(QStringLiteral("+8613800138000"),
                                           backend.codeFromLog(QStringLiteral("sign-in code for +8613800138000"))));
    if (!container.auth.isSignedIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // Waits for the settings to load before any measurement starts.
    test::wait(container.settings.future());

    // Requires the desktop adapter; dynamic_cast on a reference throws if the container holds
    // another kind.
    auto& adapter = dynamic_cast<vpn::VpnAdapterDesktop&>(container.vpn.adapter());
    vpn::OpenConnectSession& session = adapter.session();
    const QString endpointId = QStringLiteral("ep-lab-1");
    // The moment the engine reports `connected`, taken when its signal arrives (not when a
    // polling loop notices).
    QElapsedTimer timer;
    double connectedAt = -1;
    // Records the elapsed time when connected arrives; it is reset to -1 before each run.
    QObject::connect(&adapter, &vpn::VpnAdapter::stateStream, [&](VpnState state) {
        if (state == VpnState::connected)
            connectedAt = msSince(timer);
    });
    auto engineConnected = [&] {
        // Stops waiting when connected arrives or the session's worker ends, up to 30 s, and
        // returns true only if connected was seen.
        return QTest::qWaitFor([&] { return connectedAt >= 0 || !session.hasWorker(); }, 30000) && connectedAt >= 0;
    };
    // Disconnects through the notifier, then waits for the worker to end and the notifier to be
    // idle, so the next round starts from rest.
    auto disconnect = [&] {
        test::wait(container.vpnNotifier.disconnect());
        (void)QTest::qWaitFor([&] { return !session.hasWorker() && container.vpnNotifier.state() == VpnState::idle; },
                              30000);
    };

    std::vector<double> engine, chain, preflight, credential;
    for (int round = 0; round < rounds; ++round) {
        // The engine alone, with a credential fetched beforehand.
        vpn::VpnConfig config =
            toVpnConfig(test::wait(container.accessEndpointRepository.issueOneTimeCredential(endpointId)), endpointId);
        connectedAt = -1;
        timer.start();
        test::wait(adapter.connect(config));
        // Any round that never reaches connected aborts the whole run with exit code 1.
        if (!engineConnected())
            return 1;
        engine.push_back(connectedAt);
        test::wait(adapter.disconnect());
        (void)QTest::qWaitFor([&] { return !session.hasWorker(); }, 30000);

        // The whole chain of connection control, until the engine reports `connected`.
        connectedAt = -1;
        timer.restart();
        test::wait(container.vpnNotifier.connect(endpointId));
        if (!engineConnected())
            return 1;
        chain.push_back(connectedAt);
        disconnect();

        // Its two round trips on their own.
        timer.restart();
        // Each round trip is timed on its own after the chain run, with the tunnel down.
        test::wait(vpn::TAVODaemonManager::preflightDaemon());
        preflight.push_back(msSince(timer));
        timer.restart();
        test::wait(container.accessEndpointRepository.issueOneTimeCredential(endpointId));
        credential.push_back(msSince(timer));
    }
    // Medians damp outliers. The last line compares the chain's overhead with the two round trips;
    // for example, 120 ms added against 50 + 70 ms gives 1.00.
    const double added = median(chain) - median(engine);
    std::printf("medians of %d rounds (ms)\n", rounds);
    std::printf("engine connect -> connected         %8.1f\n", median(engine));
    std::printf("VpnNotifier.connect -> connected    %8.1f\n", median(chain));
    std::printf("  added by the chain                %8.1f\n", added);
    std::printf("  daemon readiness round trip       %8.1f\n", median(preflight));
    std::printf("  one-time credential round trip    %8.1f\n", median(credential));
    std::printf("added / (the two round trips)       %8.2f\n", added / (median(preflight) + median(credential)));
    // Disposes the container before exiting with 0.
    test::wait(container.dispose());
    return 0;
}
