#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tavo {

enum class DevicePlatformType { android, ios, web, macos, windows, linux, unknown };

// The description of this device that every backend call carries. Assembled once at start.
struct DeviceInfo {
    QString deviceId;
    QString deviceName;
    QString deviceModel;
    QString devicePlatform;
    QString osVersion;
    QString terminalName;
    std::optional<bool> isPhysicalDevice;
    std::optional<QString> manufacturer;
    std::optional<QString> brand;
    std::optional<QString> systemVersion;
    QString appVersion;
    QString buildNumber;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The fields in order under their own names; absent optional fields are left out; the two
    // times as ISO-8601 text.
    QJsonObject toMap() const;
    QString toJson() const;

    DevicePlatformType platformType() const;
    bool isMobile() const;
    // The platform identifier: `devicePlatform` lower-cased ("linux").
    QString platformIdentifier() const { return devicePlatform.toLower(); }

    QString toString() const;
    bool operator==(const DeviceInfo&) const = default;
};

size_t qHash(const DeviceInfo& info, size_t seed = 0);

} // namespace tavo
