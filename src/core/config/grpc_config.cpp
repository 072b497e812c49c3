/*
 * Splits the endpoint on ":" to get host and port. "host:abc" and "host:" both give port 443, and
 * "host:8443:x" gives 8443.
 */
#include "core/config/grpc_config.h"

#include <QStringList>

namespace tavo {

namespace {
constexpr int defaultPort = 443;
}

QString GrpcConfig::host() const {
    return endpoint.split(QLatin1Char(':')).first();
}

int GrpcConfig::port() const {
    const QStringList pieces = endpoint.split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return defaultPort;
    bool ok = false;
    const int port = pieces.at(1).toInt(&ok, 10);
    return ok ? port : defaultPort;
}

} // namespace tavo
