/*
 * Measures whether a TCP connection to host:port can be opened and how long it takes. The port is
 * checked first, then the name is resolved through lookUpHost. Each address is then tried in order
 * within one connectTimeout budget measured from the start. A connection that succeeds is closed
 * gracefully before the elapsed time is reported. If the owner is destroyed during any wait, the
 * probe returns the "Abandoned" result.
 */
#include "core/utils/network_probe_utils.h"

#include "core/utils/host_lookup.h"
#include "core/utils/signal_wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>

namespace tavo {

namespace {

QString _failureText(const QTcpSocket& socket, std::chrono::milliseconds connectTimeout) {
    // UnknownSocketError means the socket never reported an error, so the attempt ran out of time;
    // this also covers a budget spent before any address was tried.
    if (socket.error() == QAbstractSocket::UnknownSocketError)
        return QStringLiteral("Connection timed out after %1 ms").arg(connectTimeout.count());
    return socket.errorString();
}

// Transitional states; Unconnected and Connected end the wait.
bool _isPassing(QAbstractSocket::SocketState state) {
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState ||
           state == QAbstractSocket::ClosingState;
}

// Waits until the socket has connected or closed; false when `deadline` or the owner came first.
QCoro::Task<bool> _settled(QTcpSocket& socket, QDeadlineTimer deadline, const QObject* owner) {
    // A loop, because one state change can lead to another transitional state, such as HostLookup
    // to Connecting.
    while (_isPassing(socket.state())) {
        const auto changed = co_await waitForSignal(
            &socket, &QAbstractSocket::stateChanged,
            {.owner = owner, .timeout = std::chrono::milliseconds(deadline.remainingTime())});
        if (!changed)
            co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<NetworkProbeResult> probeTcpLatency(QString host, qint64 port, std::chrono::milliseconds connectTimeout,
                                                const QObject* owner) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Port 0, negative ports and those above 65535 fail before any lookup, with a responseTime of
    // 0.
    if (port <= 0 || port > 65535)
        co_return NetworkProbeResult{
            .reachable = false, .responseTime = 0, .error = QStringLiteral("Invalid port %1").arg(port)};
    const QPointer<const QObject> ownerAlive(owner);
    // With no owner the probe is never abandoned; otherwise the QPointer shows whether the owner
    // was destroyed.
    const auto ownerGone = [&ownerAlive, owner] { return owner != nullptr && ownerAlive.isNull(); };
    const NetworkProbeResult abandoned{.reachable = false, .responseTime = 0, .error = QStringLiteral("Abandoned")};
    // The name is looked up apart from the socket, so that quitting never waits for a lookup.
    const HostLookupResult lookup = co_await lookUpHost(host, connectTimeout, owner);
    if (ownerGone())
        co_return abandoned;
    // The lookup's error is reported, and responseTime includes the time the lookup took.
    if (lookup.addresses.isEmpty())
        co_return NetworkProbeResult{.reachable = false, .responseTime = stopwatch.elapsed(), .error = lookup.error};

    QTcpSocket socket;
    bool connected = false;
    for (const QHostAddress& address : lookup.addresses) {
        // For example, with a 3000 ms timeout and a 400 ms lookup, the first address gets 2600 ms;
        // if it is refused after 1000 ms, the next gets 1600 ms.
        const auto left = connectTimeout - std::chrono::milliseconds(stopwatch.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            break;
        socket.connectToHost(address, static_cast<quint16>(port));
        const bool settled = co_await _settled(socket, QDeadlineTimer(left), owner);
        if (ownerGone())
            co_return abandoned;
        connected = settled && socket.state() == QAbstractSocket::ConnectedState;
        // Settled but not connected means refused or failed, so the next address is tried.
        if (connected || !settled) // connected, or out of time
            break;
        // Resets the socket to Unconnected so it can connect again.
        socket.abort();
    }
    if (!connected) {
        // The error text comes from the last attempt and is built before the socket is aborted.
        NetworkProbeResult failure{
            .reachable = false, .responseTime = 0, .error = _failureText(socket, connectTimeout)};
        socket.abort();
        failure.responseTime = stopwatch.elapsed();
        co_return failure;
    }
    socket.disconnectFromHost();
    // The close gets a fresh full connectTimeout, and its outcome is ignored; the reported time
    // includes it.
    co_await _settled(socket, QDeadlineTimer(connectTimeout), owner);
    if (ownerGone())
        co_return abandoned;
    // serverInfo shows the host as given, not the address that answered.
    co_return NetworkProbeResult{.reachable = true,
                                 .responseTime = stopwatch.elapsed(),
                                 .serverInfo = host + QLatin1Char(':') + QString::number(port)};
}

} // namespace tavo
