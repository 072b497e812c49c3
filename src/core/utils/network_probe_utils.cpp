#include "core/utils/network_probe_utils.h"

#include "core/utils/host_lookup.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <qcoro/qcoroabstractsocket.h>

namespace tavo {

namespace {

QString _failureText(const QTcpSocket& socket, std::chrono::milliseconds connectTimeout) {
    if (socket.error() == QAbstractSocket::UnknownSocketError)
        return QStringLiteral("Connection timed out after %1 ms").arg(connectTimeout.count());
    return socket.errorString();
}

} // namespace

QCoro::Task<NetworkProbeResult> probeTcpLatency(QString host, qint64 port, std::chrono::milliseconds connectTimeout) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (port <= 0 || port > 65535)
        co_return NetworkProbeResult{
            .reachable = false, .responseTime = 0, .error = QStringLiteral("Invalid port %1").arg(port)};
    // The name is looked up apart from the socket, so that quitting never waits for a lookup.
    const HostLookupResult lookup = co_await lookUpHost(host, connectTimeout);
    if (lookup.addresses.isEmpty())
        co_return NetworkProbeResult{.reachable = false, .responseTime = stopwatch.elapsed(), .error = lookup.error};

    QTcpSocket socket;
    bool connected = false;
    for (const QHostAddress& address : lookup.addresses) {
        const auto left = connectTimeout - std::chrono::milliseconds(stopwatch.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            break;
        socket.connectToHost(address, static_cast<quint16>(port));
        connected = co_await qCoro(socket).waitForConnected(left);
        if (connected)
            break;
        if (socket.error() == QAbstractSocket::UnknownSocketError) // out of time
            break;
        socket.abort();
    }
    if (!connected) {
        NetworkProbeResult failure{
            .reachable = false, .responseTime = 0, .error = _failureText(socket, connectTimeout)};
        socket.abort();
        failure.responseTime = stopwatch.elapsed();
        co_return failure;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(connectTimeout);
    co_return NetworkProbeResult{.reachable = true,
                                 .responseTime = stopwatch.elapsed(),
                                 .serverInfo = host + QLatin1Char(':') + QString::number(port)};
}

} // namespace tavo
