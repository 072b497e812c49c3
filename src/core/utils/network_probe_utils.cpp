#include "core/utils/network_probe_utils.h"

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
    QTcpSocket socket;
    socket.connectToHost(host, static_cast<quint16>(port));
    const bool connected = co_await qCoro(socket).waitForConnected(connectTimeout);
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
