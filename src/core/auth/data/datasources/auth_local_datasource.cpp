/*
 * Stores the sign-in record in secure storage as one entry per field under fixed keys, and reads
 * it back in one batch. getAuthInfo returns no record when any of the five core fields is missing
 * or either expiry fails to parse. The binding flag, the temporary token and openid take default
 * values when they are absent. clearAuthInfo deletes every auth key but keeps the device id, and
 * loadStoredAuthInfo wraps the read so that any failure also yields no record.
 */
#include "core/auth/data/datasources/auth_local_datasource.h"

#include "core/logging/app_logger.h"
#include "core/storage/secure_storage_service.h"

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("AuthLocalDataSource"));
}

const QString accessTokenKey = QStringLiteral("auth_access_token");
const QString refreshTokenKey = QStringLiteral("auth_refresh_token");
const QString trustLevelKey = QStringLiteral("auth_trust_level");
const QString expiresAtKey = QStringLiteral("auth_expires_at");
const QString refreshExpiresAtKey = QStringLiteral("auth_refresh_expires_at");
const QString needBindingKey = QStringLiteral("auth_need_binding");
const QString tempTokenKey = QStringLiteral("auth_temp_token");
const QString openidKey = QStringLiteral("auth_openid");
const QString deviceIdKey = QStringLiteral("device_id");

// Logs only whether each value exists, never its content.
QString present(const std::optional<QString>& value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Both "trusted" and "fully_trusted" map to trusted. Any other text logs a warning and reads as
// unknown.
TrustLevel storedTrustLevel(const QString& value) {
    if (value == QLatin1String("unknown"))
        return TrustLevel::unknown;
    if (value == QLatin1String("untrusted"))
        return TrustLevel::untrusted;
    if (value == QLatin1String("trusted") || value == QLatin1String("fully_trusted"))
        return TrustLevel::trusted;
    logger().warn(QStringLiteral("Unknown trust level: ") + value + QStringLiteral(", defaulting to unknown"));
    return TrustLevel::unknown;
}

} // namespace

const QStringList& AuthLocalDataSource::authKeys() {
    // deviceIdKey is not in this list, so reading or deleting these keys leaves the device id out.
    static const QStringList keys = {accessTokenKey,      refreshTokenKey, trustLevelKey, expiresAtKey,
                                     refreshExpiresAtKey, needBindingKey,  tempTokenKey,  openidKey};
    return keys;
}

// Dates and the flag are written with their own calls, while getAuthInfo reads every key back as
// optional text.
QCoro::Task<void> AuthLocalDataSource::saveAuthInfo(AuthInfo info) {
    co_await storage_.writeString(accessTokenKey, info.accessToken);
    co_await storage_.writeString(refreshTokenKey, info.refreshToken);
    co_await storage_.writeString(trustLevelKey, trustLevelName(info.trustLevel));
    co_await storage_.writeDateTime(expiresAtKey, info.expiresAt);
    co_await storage_.writeDateTime(refreshExpiresAtKey, info.refreshExpiresAt);
    co_await storage_.writeBool(needBindingKey, info.needBinding);
    co_await storage_.writeString(tempTokenKey, info.tempToken);
    co_await storage_.writeString(openidKey, info.openid);
    logger().info(QStringLiteral("AuthInfo saved to local storage"));
}

QCoro::Task<std::optional<AuthInfo>> AuthLocalDataSource::getAuthInfo() {
    // A key that was never written maps to nullopt, and QMap::value also gives nullopt for a key
    // missing from the map.
    const QMap<QString, std::optional<QString>> stored = co_await storage_.readBatch(authKeys());
    const auto& accessToken = stored.value(accessTokenKey);
    const auto& refreshToken = stored.value(refreshTokenKey);
    const auto& trustLevel = stored.value(trustLevelKey);
    const auto& expiresAt = stored.value(expiresAtKey);
    const auto& refreshExpiresAt = stored.value(refreshExpiresAtKey);
    if (!accessToken || !refreshToken || !trustLevel || !expiresAt || !refreshExpiresAt) {
        logger().warn(QStringLiteral("Invalid AuthInfo in local storage - missing fields: accessToken=") +
                      present(accessToken) + QStringLiteral(", refreshToken=") + present(refreshToken) +
                      QStringLiteral(", trustLevel=") + present(trustLevel) + QStringLiteral(", expiresAt=") +
                      present(expiresAt) + QStringLiteral(", refreshExpiresAt=") + present(refreshExpiresAt));
        co_return std::nullopt;
    }
    const std::optional<UtcInstant> expires = UtcInstant::parseIso8601(*expiresAt);
    const std::optional<UtcInstant> refreshExpires = UtcInstant::parseIso8601(*refreshExpiresAt);
    if (!expires || !refreshExpires) {
        logger().warn(QStringLiteral("Invalid date format in stored AuthInfo"));
        co_return std::nullopt;
    }
    AuthInfo info;
    info.accessToken = *accessToken;
    info.refreshToken = *refreshToken;
    info.trustLevel = storedTrustLevel(*trustLevel);
    info.expiresAt = *expires;
    info.refreshExpiresAt = *refreshExpires;
    // Only the exact text "true" counts, so an absent key or any other text gives false.
    info.needBinding = stored.value(needBindingKey) == std::optional<QString>(QStringLiteral("true"));
    info.tempToken = stored.value(tempTokenKey).value_or(QString());
    info.openid = stored.value(openidKey).value_or(QString());
    co_return info;
}

QCoro::Task<void> AuthLocalDataSource::clearAuthInfo() {
    // Read before the delete and written back afterwards, so the device id survives clearing when
    // it was stored.
    const std::optional<QString> deviceId = co_await storage_.readString(deviceIdKey);
    co_await storage_.deleteMultiple(authKeys());
    if (deviceId)
        co_await storage_.writeString(deviceIdKey, *deviceId);
    logger().info(QStringLiteral("AuthInfo cleared from local storage"));
}

QCoro::Task<void> AuthLocalDataSource::saveDeviceId(QString deviceId) {
    co_await storage_.writeString(deviceIdKey, deviceId);
    logger().info(QStringLiteral("Device ID saved: ") + deviceId);
}

QCoro::Task<std::optional<AuthInfo>> loadStoredAuthInfo(SecureStorageService& storage) {
    // Any exception from storage or parsing is caught and turned into no record, so the caller
    // always receives a value.
    try {
        AuthLocalDataSource source(storage);
        co_return co_await source.getAuthInfo();
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace tavo
