#pragma once

#include <QString>

namespace grpc {
class ServerContext;
}

namespace tavo::devbackend {

// What a call says about the device it comes from: the device metadata every client call
// carries ("device-id", "device-name", "device-model", "device-platform", "os-version",
// "user-agent"; percent-encoded UTF-8 is decoded) and the peer's address.
struct CallerDevice {
    QString deviceId;
    QString deviceName;
    QString deviceModel;
    QString devicePlatform;
    QString osVersion;
    QString userAgent;
    QString ipAddress;

    static CallerDevice fromContext(const grpc::ServerContext& context);
};

} // namespace tavo::devbackend
