// The VPN engine in a process of its own, for end-to-end tests that end the app the hard way
// (SIGKILL) while it is connected. Runs where the test starts it (the client namespace), talks to
// tavo-daemon like the app does, and reports on stdout, one line each:
//   "state <name>"     every state the engine publishes
//   "error <text>"     every error it reports
//   "connected <tunnel> <address>"
//   "sleeping", "woke checking" / "woke idle"   with --follow-sleep: logind's PrepareForSleep on
//                      the system bus, and whether the engine then checked its session
// A line (or end of file) on stdin disconnects; then it prints "done" and exits 0.
//
//   tavo-e2e-engine --socket PATH --url URL --user NAME --password TEXT [--no-dtls] [--follow-sleep]

#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "platform/daemon/daemon_host_channel.h"
#include "platform/power/sleep_monitor.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

using namespace tavo;
using namespace tavo::vpn;

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    DaemonHostChannelOptions channelOptions;
    VpnConfig config;
    config.serverPort = 443;
    config.endpointId = QStringLiteral("ep-e2e");
    bool followSleep = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--no-dtls"))
            config.disableDtls = true;
        else if (arg == QLatin1String("--follow-sleep"))
            followSleep = true;
        else if (args.isEmpty())
            break;
        else if (arg == QLatin1String("--socket"))
            channelOptions.socketPath = args.takeFirst();
        else if (arg == QLatin1String("--url"))
            config.serverUrl = args.takeFirst();
        else if (arg == QLatin1String("--user"))
            config.username = args.takeFirst();
        else if (arg == QLatin1String("--password"))
            config.password = args.takeFirst();
    }
    if (config.serverUrl.isEmpty() || config.username.isEmpty()) {
        std::fprintf(stderr, "usage: tavo-e2e-engine --socket PATH --url URL --user NAME --password TEXT [--no-dtls] "
                             "[--follow-sleep]\n");
        return 2;
    }

    OpenConnectSessionOptions options;
    options.daemonChannel = std::make_shared<DaemonHostChannel>(channelOptions);
    VpnAdapterDesktop adapter(std::make_unique<OpenConnectSession>(options));
    OpenConnectSession& session = adapter.session();
    QObject::connect(&adapter, &VpnAdapter::errorStream,
                     [](const VpnException& error) { report(QStringLiteral("error ") + error.toString()); });
    QObject::connect(&adapter, &VpnAdapter::stateStream, [&](VpnState state) {
        report(QStringLiteral("state ") + vpnStateName(state));
        if (state == VpnState::connected)
            report(
                QStringLiteral("connected %1 %2")
                    .arg(session.tunnelInterface().value_or(QString()), session.tunnelAddress().value_or(QString())));
    });

    // As the app does: a session up when the machine wakes is checked at once.
    SleepMonitor sleep;
    if (followSleep) {
        QObject::connect(&sleep, &SleepMonitor::aboutToSleep, [] { report(QStringLiteral("sleeping")); });
        QObject::connect(&sleep, &SleepMonitor::resumed, [&adapter] {
            report(adapter.checkSession() ? QStringLiteral("woke checking") : QStringLiteral("woke idle"));
        });
        if (!sleep.start()) {
            std::fprintf(stderr, "tavo-e2e-engine: no system bus to follow sleep on\n");
            return 2;
        }
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] { app.quit(); });
    tavo::test::wait(adapter.connect(config));
    app.exec();
    tavo::test::wait(adapter.disconnect());
    tavo::test::wait(adapter.dispose());
    report(QStringLiteral("done"));
    return 0;
}
