/*
 * Builds the DeviceInfo record from the platform source and the keychain, and keeps both the
 * record and the identifier cached in the service. getDeviceInfo awaits getDeviceId first; that
 * reads the stored "device_id" or else makes one from the system GUID or 32 random characters and
 * writes it. Only a path that completes fills a cache, so a call that throws is tried again in
 * full on the next call.
 */
#include "core/device/device_info_service.h"

#include "core/device/accept_language.h"
#include "core/device/device_info_source.h"
#include "core/logging/app_logger.h"
#include "core/storage/secure_storage_service.h"
#include "shared/exceptions/failure_text.h"

#include <QRandomGenerator>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("DeviceInfoService"));
}
const QString deviceIdKey = QStringLiteral("device_id");

} // namespace

DeviceInfoService::DeviceInfoService(const DeviceInfoSource& source, SecureStorageService& storage)
    : source_(source), storage_(storage) {}

QCoro::Task<DeviceInfo> DeviceInfoService::getDeviceInfo() {
    // Copies of the caches: QCoro's co_return moves from any non-const lvalue it is given, which
    // would leave the cache empty for the next caller.
    if (deviceInfo_)
        co_return DeviceInfo(*deviceInfo_);
    DeviceInfo info;
    info.deviceId = co_await getDeviceId();
    info.deviceName = getDeviceName();
    info.deviceModel = getDeviceModel();
    info.devicePlatform = getDevicePlatform();
    info.osVersion = getOsVersion();
    info.terminalName = QStringLiteral("TAVO App");
    info.isPhysicalDevice = getIsPhysicalDevice();
    info.manufacturer = getManufacturer();
    info.brand = getBrand();
    info.systemVersion = getSystemVersion();
    info.appVersion = QStringLiteral(TAVO_APP_VERSION);
    info.buildNumber = QStringLiteral(TAVO_BUILD_NUMBER);
    // Both times are those of the first successful call and stay fixed by the cache for the
    // service's lifetime.
    info.createdAt = QDateTime::currentDateTime();
    info.updatedAt = info.createdAt;
    deviceInfo_ = info;
    co_return info;
}

QCoro::Task<QString> DeviceInfoService::getDeviceId() {
    if (deviceId_)
        co_return QString(*deviceId_);
    std::optional<QString> stored;
    try {
        // A failing read is logged and treated like a missing value, so a new identifier is
        // generated and written.
        stored = co_await storage_.readString(deviceIdKey);
    } catch (...) {
        logger().warn(QStringLiteral("Failed to read stored device ID: ") + failureText(std::current_exception()));
    }
    // An empty stored string counts as absent.
    if (stored && !stored->isEmpty()) {
        deviceId_ = stored;
        co_return *stored;
    }
    const QString generated = _generateDeviceId();
    // The identifier is cached only once the write succeeded; if the write throws, the next call
    // generates again, and with the random fallback that may be a different value.
    co_await storage_.writeString(deviceIdKey, generated);
    deviceId_ = generated;
    co_return generated;
}

QString DeviceInfoService::_generateDeviceId() const {
    const std::optional<QString> guid = source_.systemGuid();
    // With no system GUID the result is "linux_" followed by 32 characters from a–z and 0–9.
    const QString suffix = guid && !guid->isEmpty() ? *guid : _generateRandomString();
    return getDevicePlatform().toLower() + QLatin1Char('_') + suffix;
}

QString DeviceInfoService::_generateRandomString() {
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    text.reserve(32);
    // The 36-character alphabet gives bounded(36), an index from 0 to 35 for each character.
    for (int i = 0; i < 32; ++i)
        text += alphabet.at(
            static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(alphabet.size()))));
    return text;
}

QString DeviceInfoService::getOsVersion() const {
    return source_.osVersion();
}
QString DeviceInfoService::getSystemVersion() const {
    return source_.systemVersion();
}
QString DeviceInfoService::getDeviceModel() const {
    return source_.hardwareModel();
}
QString DeviceInfoService::getDeviceName() const {
    return source_.computerName();
}
std::optional<QString> DeviceInfoService::getBrand() const {
    return source_.hardwareVendor();
}

QString DeviceInfoService::getAcceptLanguage() const {
    return buildAcceptLanguageHeader(source_.preferredLocales(), source_.currentLocale());
}

} // namespace tavo
