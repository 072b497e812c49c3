/*
 * Converts one device message into a TrustedDevice field by field, with strings read as UTF-8 and
 * timestamps turned into UtcInstant.
 */
#include "features/account/data/mappers/trusted_device_info_mapper.h"

namespace tavo {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// There is no presence check: an unset Timestamp reads as zero seconds and zero nanos, so it
// becomes the epoch instead of failing.
UtcInstant instant(const google::protobuf::Timestamp& timestamp) {
    return UtcInstant::fromTimestamp(timestamp.seconds(), timestamp.nanos());
}

} // namespace

TrustedDevice TrustedDeviceInfoMapper::toEntity(const user::TrustedDeviceInfo& message) {
    return TrustedDevice{
        .deviceId = text(message.device_id()),
        .deviceName = text(message.device_name()),
        .trustedAt = instant(message.trusted_at()),
        .lastSeenAt = instant(message.last_seen_at()),
        .lastIpAddress = text(message.last_ip_address()),
        .isCurrentDevice = message.is_current_device(),
        .terminalName = text(message.terminal_name()),
        .deviceModel = text(message.device_model()),
        .devicePlatform = text(message.device_platform()),
        .osVersion = text(message.os_version()),
    };
}

} // namespace tavo
