#include "caller_device.h"

#include <grpcpp/server_context.h>

namespace tavo::devbackend {

namespace {

QString metadata(const grpc::ServerContext& context, const char* key) {
    const auto& entries = context.client_metadata();
    const auto found = entries.find(key);
    if (found == entries.end())
        return {};
    // gRPC only carries printable ASCII in text metadata, so clients percent-encode UTF-8 values
    // (a Chinese computer name); plain ASCII values come through unchanged.
    const QByteArray raw(found->second.data(), static_cast<qsizetype>(found->second.size()));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw)).trimmed();
}

// "ipv4:127.0.0.1:5000" → "127.0.0.1", "ipv6:[::1]:5000" → "::1"; other forms as they are.
QString addressOf(const std::string& peer) {
    QString text = QString::fromStdString(peer);
    const qsizetype scheme = text.indexOf(QLatin1Char(':'));
    if (scheme < 0)
        return text;
    text = text.mid(scheme + 1);
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        return close > 0 ? text.mid(1, close - 1) : text;
    }
    const qsizetype port = text.lastIndexOf(QLatin1Char(':'));
    return port > 0 ? text.left(port) : text;
}

} // namespace

CallerDevice CallerDevice::fromContext(const grpc::ServerContext& context) {
    CallerDevice device;
    device.deviceId = metadata(context, "device-id");
    device.deviceName = metadata(context, "device-name");
    device.deviceModel = metadata(context, "device-model");
    device.devicePlatform = metadata(context, "device-platform");
    device.osVersion = metadata(context, "os-version");
    device.userAgent = metadata(context, "user-agent");
    device.ipAddress = addressOf(context.peer());
    return device;
}

} // namespace tavo::devbackend
