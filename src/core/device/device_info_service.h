#pragma once

#include "shared/entities/device_info.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavo {

class DeviceInfoSource;
class SecureStorageService;

// Assembles the description of this device and keeps its stable identifier ("device_id" in the
// keychain: "linux_" + the app-specific machine id).
class DeviceInfoService {
public:
    DeviceInfoService(const DeviceInfoSource& source, SecureStorageService& storage);

    // Cached after the first success.
    QCoro::Task<DeviceInfo> getDeviceInfo();
    // The cached, stored or newly made identifier; a newly made one is stored (a failing write
    // reaches the caller).
    QCoro::Task<QString> getDeviceId();

    QString getDevicePlatform() const { return QStringLiteral("Linux"); }
    QString getOsVersion() const;
    QString getSystemVersion() const;
    QString getDeviceModel() const;
    QString getDeviceName() const;
    std::optional<QString> getBrand() const;
    std::optional<QString> getManufacturer() const { return std::nullopt; }
    bool getIsPhysicalDevice() const { return true; }
    QString getAcceptLanguage() const;

    // 32 characters from a–z and 0–9, from the system's cryptographically secure source.
    static QString _generateRandomString();

private:
    QString _generateDeviceId() const;

    const DeviceInfoSource& source_;
    SecureStorageService& storage_;
    std::optional<QString> deviceId_;
    std::optional<DeviceInfo> deviceInfo_;
};

} // namespace tavo
