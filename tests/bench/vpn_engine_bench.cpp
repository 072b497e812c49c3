// Drives the real VPN engine for scripts/bench-vpn: measures connect → connected, or holds a
// session up until told to stop (for throughput and idle-CPU measurements). Runs inside the
// benchmark's client namespace, next to tavo-daemon.
//
//   tavo-vpn-bench --socket PATH --url URL --user NAME --password TEXT [--no-dtls] connect-times N
//       prints "connect_ms <milliseconds>" for each of N connections, and "disconnect_ms" for the
//       disconnect that follows each (until the engine's worker has given everything back)
//   tavo-vpn-bench ... hold
//       connects, prints "connected <tunnel address>", disconnects when a line arrives on stdin

#include "core/logging/step_trace.h"
#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "platform/daemon/daemon_host_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace tavo;
using namespace tavo::vpn;

namespace {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!condition())
            QThread::usleep(200);
    }
    return true;
}

template <typename T>
void await(QCoro::Task<T> task) {
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto running = runner();
    waitUntil([&] { return done; }, 30000);
}

int usage() {
    std::fprintf(stderr, "usage: tavo-vpn-bench --socket PATH --url URL --user NAME --password TEXT [--no-dtls] "
                         "(connect-times N | hold)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    DaemonHostChannelOptions channelOptions;
    VpnConfig config;
    config.serverPort = 443;
    QString mode;
    int count = 1;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--no-dtls"))
            config.disableDtls = true;
        else if (arg == QLatin1String("hold"))
            mode = arg;
        else if (arg == QLatin1String("connect-times") && !args.isEmpty())
            mode = arg, count = args.takeFirst().toInt();
        else if (args.isEmpty())
            return usage();
        else if (arg == QLatin1String("--socket"))
            channelOptions.socketPath = args.takeFirst();
        else if (arg == QLatin1String("--url"))
            config.serverUrl = args.takeFirst();
        else if (arg == QLatin1String("--user"))
            config.username = args.takeFirst();
        else if (arg == QLatin1String("--password"))
            config.password = args.takeFirst();
        else
            return usage();
    }
    if (mode.isEmpty() || config.serverUrl.isEmpty())
        return usage();

    OpenConnectSessionOptions options;
    options.daemonChannel = std::make_shared<DaemonHostChannel>(channelOptions);
    VpnAdapterDesktop adapter(std::make_unique<OpenConnectSession>(options));
    QObject::connect(&adapter, &VpnAdapter::errorStream, [](const VpnException& error) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error.toString()));
    });
    OpenConnectSession& session = adapter.session();

    auto connectOnce = [&]() -> qint64 {
        QElapsedTimer timer;
        timer.start();
        trace::step("bench-connect");
        await(adapter.connect(config));
        if (!waitUntil([&] { return session.currentState() == VpnState::connected || !session.hasWorker(); }, 30000) ||
            session.currentState() != VpnState::connected)
            return -1;
        trace::step("bench-connected");
        return timer.nsecsElapsed();
    };
    // Until the worker has ended: routes, DNS and the tunnel device are all given back by then.
    auto disconnect = [&]() -> qint64 {
        QElapsedTimer timer;
        timer.start();
        await(adapter.disconnect());
        waitUntil([&] { return !session.hasWorker(); }, 30000);
        return timer.nsecsElapsed();
    };

    if (mode == QLatin1String("connect-times")) {
        for (int i = 0; i < count; ++i) {
            const qint64 nanoseconds = connectOnce();
            if (nanoseconds < 0)
                return 1;
            std::printf("connect_ms %.3f\n", nanoseconds / 1e6);
            std::printf("disconnect_ms %.3f\n", disconnect() / 1e6);
            std::fflush(stdout);
        }
        return 0;
    }

    if (connectOnce() < 0)
        return 1;
    std::printf("connected %s\n", qPrintable(session.tunnelAddress().value_or(QString())));
    std::fflush(stdout);
    // Idle until told to stop: the process sleeps in the event loop, nothing polls.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] { app.quit(); });
    app.exec();
    disconnect();
    std::printf("done\n");
    return 0;
}
