/*
 * Holds the device metadata built by setDeviceInfo as the base of every call's options. For
 * authenticated calls it reads the session at the moment the options are asked for and appends a
 * bearer token.
 */
#include "core/network/grpc/options/call_options_service.h"

#include "core/auth/application/auth_session.h"

namespace tavo {

CallOptionsService::CallOptionsService(const DeviceInfo& deviceInfo, const QString& acceptLanguage) {
    setDeviceInfo(deviceInfo, acceptLanguage);
}

void CallOptionsService::setDeviceInfo(const DeviceInfo& deviceInfo, const QString& acceptLanguage) {
    // Only options built after this call see the new values; copies handed out earlier keep the
    // old ones.
    base_ = _buildBaseDeviceMetadata(deviceInfo, acceptLanguage);
}

GrpcMetadata CallOptionsService::_buildBaseDeviceMetadata(const DeviceInfo& deviceInfo, const QString& acceptLanguage) {
    // Values are UTF-8; the channel percent-encodes those that are not printable ASCII.
    return {
        {"device-id", deviceInfo.deviceId.toStdString()},
        {"device-name", deviceInfo.deviceName.toStdString()},
        {"device-model", deviceInfo.deviceModel.toStdString()},
        {"device-platform", deviceInfo.devicePlatform.toStdString()},
        {"os-version", deviceInfo.osVersion.toStdString()},
        {"user-agent", "TAVO App/" + deviceInfo.appVersion.toStdString()},
        {"accept-language", acceptLanguage.toStdString()},
    };
}

CallOptions CallOptionsService::authCallOptions() const {
    // The options start from a copy of the base entries and have no canceller.
    CallOptions options{base_, nullptr};
    // Until setAuthSession is called, info is none and no token is added.
    const std::optional<AuthInfo> info = session_ ? session_->currentAuthInfo() : std::nullopt;
    // An empty token adds nothing, so the header is never a bare "Bearer ".
    if (info && !info->accessToken.isEmpty())
        options.metadata.emplace_back("authorization", "Bearer " + info->accessToken.toStdString());
    return options;
}

} // namespace tavo
