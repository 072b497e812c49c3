#pragma once

#include <QString>

#include <optional>

namespace tavo {

// Where the backend is: "host:port" (no port means 443) and whether the channel uses TLS with
// the system trust store or plaintext HTTP/2.
struct GrpcConfig {
    QString endpoint;
    bool useTls = true;

    struct Changes {
        std::optional<QString> endpoint;
        std::optional<bool> useTls;
    };
    GrpcConfig copyWith(const Changes& changes) const {
        return {changes.endpoint.value_or(endpoint), changes.useTls.value_or(useTls)};
    }

    // The host: the text before the first ":".
    QString host() const;
    // The second ":"-separated piece as a decimal port; 443 when absent or not a number.
    int port() const;

    bool operator==(const GrpcConfig&) const = default;
};

} // namespace tavo
