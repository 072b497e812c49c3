/*
 * Converts the profile response into an AccountInfo, copying each string field as UTF-8 text and
 * each flag as it is.
 */
#include "features/account/data/mappers/account_info_mapper.h"

namespace tavo {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

AccountInfo AccountInfoMapper::toEntity(const user::GetMyProfileResponse& message) {
    std::optional<UtcInstant> expiresAt;
    // An absent expiry stays std::nullopt, so it is told apart from a real time, and toString
    // prints it as null.
    if (message.has_user_expires_at())
        expiresAt = UtcInstant::fromTimestamp(message.user_expires_at().seconds(), message.user_expires_at().nanos());
    return AccountInfo{
        .username = text(message.username()),
        .email = text(message.email()),
        .phone = text(message.phone()),
        .userExpiresAt = expiresAt,
        .isWechatBound = message.is_wechat_bound(),
        .customerNumber = text(message.customer_number()),
        .groupId = text(message.group_id()),
        .groupName = text(message.group_name()),
        .isEnabled = message.is_enabled(),
        .phoneCountryCode = text(message.phone_country_code()),
    };
}

} // namespace tavo
