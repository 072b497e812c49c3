/*
 * Serialises the device description two ways, as a QJsonObject and as hand-built JSON text that
 * keeps the declared field order, and derives the platform kind from the free-text platform name.
 * Optional fields appear in either form only when set, and the hash folds in every field so it
 * agrees with the defaulted equality.
 */
#include "shared/entities/device_info.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace tavo {

QJsonObject DeviceInfo::toMap() const {
    // QJsonObject keeps keys sorted; the ordered form is the JSON text below.
    QJsonObject map{
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("deviceName"), deviceName},
        {QStringLiteral("deviceModel"), deviceModel},
        {QStringLiteral("devicePlatform"), devicePlatform},
        {QStringLiteral("osVersion"), osVersion},
        {QStringLiteral("terminalName"), terminalName},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("buildNumber"), buildNumber},
        {QStringLiteral("createdAt"), createdAt.toString(Qt::ISODateWithMs)},
        {QStringLiteral("updatedAt"), updatedAt.toString(Qt::ISODateWithMs)},
    };
    // Absent optionals are skipped, not written as null.
    if (isPhysicalDevice)
        map.insert(QStringLiteral("isPhysicalDevice"), *isPhysicalDevice);
    if (manufacturer)
        map.insert(QStringLiteral("manufacturer"), *manufacturer);
    if (brand)
        map.insert(QStringLiteral("brand"), *brand);
    if (systemVersion)
        map.insert(QStringLiteral("systemVersion"), *systemVersion);
    return map;
}

QString DeviceInfo::toJson() const {
    // Written by hand so the fields keep their declared order.
    const auto text = [](const QString& value) {
        // Wrapping the value in a one-element array gets QJsonDocument's string escaping; cutting
        // the first and last characters drops the brackets, so a"b comes out as "a\"b" with its
        // quotes.
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    QStringList parts;
    const auto add = [&](const char* key, const QString& json) {
        parts << QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":") + json;
    };
    add("deviceId", text(deviceId));
    add("deviceName", text(deviceName));
    add("deviceModel", text(deviceModel));
    add("devicePlatform", text(devicePlatform));
    add("osVersion", text(osVersion));
    add("terminalName", text(terminalName));
    // Booleans are written as bare JSON literals, not through text, which would quote them.
    if (isPhysicalDevice)
        add("isPhysicalDevice", *isPhysicalDevice ? QStringLiteral("true") : QStringLiteral("false"));
    if (manufacturer)
        add("manufacturer", text(*manufacturer));
    if (brand)
        add("brand", text(*brand));
    if (systemVersion)
        add("systemVersion", text(*systemVersion));
    add("appVersion", text(appVersion));
    add("buildNumber", text(buildNumber));
    add("createdAt", text(createdAt.toString(Qt::ISODateWithMs)));
    add("updatedAt", text(updatedAt.toString(Qt::ISODateWithMs)));
    // With no optionals set this gives ten pairs, deviceId first and updatedAt last.
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

DevicePlatformType DeviceInfo::platformType() const {
    // Case-insensitive: "Linux" and "LINUX" both give linux; any name outside the six, an empty
    // one included, gives unknown.
    const QString platform = devicePlatform.toLower();
    if (platform == QLatin1String("android"))
        return DevicePlatformType::android;
    if (platform == QLatin1String("ios"))
        return DevicePlatformType::ios;
    if (platform == QLatin1String("web"))
        return DevicePlatformType::web;
    if (platform == QLatin1String("macos"))
        return DevicePlatformType::macos;
    if (platform == QLatin1String("windows"))
        return DevicePlatformType::windows;
    if (platform == QLatin1String("linux"))
        return DevicePlatformType::linux;
    return DevicePlatformType::unknown;
}

bool DeviceInfo::isMobile() const {
    const DevicePlatformType type = platformType();
    // Only android and ios count as mobile; web and unknown do not.
    return type == DevicePlatformType::android || type == DevicePlatformType::ios;
}

QString DeviceInfo::toString() const {
    // Shows only the six identifying strings; the multi-argument arg fills all placeholders in one
    // pass, so a value holding "%2" is not substituted again.
    return QStringLiteral(
               "DeviceInfo(deviceId: %1, deviceName: %2, deviceModel: %3, devicePlatform: %4, osVersion: %5, "
               "terminalName: %6)")
        .arg(deviceId, deviceName, deviceModel, devicePlatform, osVersion, terminalName);
}

size_t qHash(const DeviceInfo& info, size_t seed) {
    // Absent optionals hash as false or an empty string, so unset and empty collide here, which
    // equality still tells apart.
    return qHashMulti(seed, info.deviceId, info.deviceName, info.deviceModel, info.devicePlatform, info.osVersion,
                      info.terminalName, info.isPhysicalDevice.value_or(false), info.manufacturer.value_or(QString()),
                      info.brand.value_or(QString()), info.systemVersion.value_or(QString()), info.appVersion,
                      info.buildNumber, info.createdAt, info.updatedAt);
}

} // namespace tavo
