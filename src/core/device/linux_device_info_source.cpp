/*
 * Reads device facts from the running Linux system: the machine id through libsystemd, shell-style
 * key files and DMI files under /sys through two private readers, and Qt's QSysInfo and QLocale.
 * Both readers put root_ before the path and return an empty string when the file cannot be
 * opened. Each public method that reads a file falls back to a QSysInfo value or to nullopt when
 * the value is empty or a firmware placeholder.
 */
#include "core/device/linux_device_info_source.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>

#include <systemd/sd-id128.h>

namespace tavo {

namespace {

// This app's identity for deriving its machine id, so the id it sends says nothing about the
// machine id other programs see.
constexpr sd_id128_t appId = SD_ID128_MAKE(31, c3, c7, e5, ef, ce, 45, 9b, a0, 54, 8e, 76, fa, 40, 06, bc);

// Values that firmware vendors leave in DMI fields instead of a real name.
bool isPlaceholder(const QString& value) {
    static const QStringList placeholders = {QStringLiteral("To Be Filled By O.E.M."), QStringLiteral("Default string"),
                                             QStringLiteral("System Product Name"), QStringLiteral("None")};
    // The comparison ignores case, so "none" and "NONE" are rejected as well.
    return value.isEmpty() || placeholders.contains(value, Qt::CaseInsensitive);
}

} // namespace

std::optional<QString> LinuxDeviceInfoSource::systemGuid() const {
    sd_id128_t id;
    // A negative return reports no GUID, and DeviceInfoService then generates a random suffix.
    if (sd_id128_get_machine_app_specific(appId, &id) < 0)
        return std::nullopt;
    // SD_ID128_STRING_MAX has room for the 32 hex digits and the terminating null.
    char text[SD_ID128_STRING_MAX];
    return QString::fromLatin1(sd_id128_to_string(id, text));
}

QString LinuxDeviceInfoSource::computerName() const {
    const QString pretty = keyValue(QStringLiteral("/etc/machine-info"), QStringLiteral("PRETTY_HOSTNAME"));
    return pretty.isEmpty() ? QSysInfo::machineHostName() : pretty;
}

QString LinuxDeviceInfoSource::hardwareModel() const {
    const QString product = firstLine(QStringLiteral("/sys/class/dmi/id/product_name"));
    // An unreadable file also gives an empty string, and thus the CPU architecture such as
    // "x86_64".
    return isPlaceholder(product) ? QSysInfo::currentCpuArchitecture() : product;
}

std::optional<QString> LinuxDeviceInfoSource::hardwareVendor() const {
    const QString vendor = firstLine(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    return isPlaceholder(vendor) ? std::nullopt : std::optional<QString>(vendor);
}

QString LinuxDeviceInfoSource::osVersion() const {
    const QString pretty = keyValue(QStringLiteral("/etc/os-release"), QStringLiteral("PRETTY_NAME"));
    // With no PRETTY_NAME the result is "Linux " followed by the kernel version.
    return pretty.isEmpty() ? QStringLiteral("Linux ") + QSysInfo::kernelVersion() : pretty;
}

QString LinuxDeviceInfoSource::systemVersion() const {
    const QString version = keyValue(QStringLiteral("/etc/os-release"), QStringLiteral("VERSION_ID"));
    return version.isEmpty() ? QSysInfo::kernelVersion() : version;
}

QStringList LinuxDeviceInfoSource::preferredLocales() const {
    return QLocale::system().uiLanguages();
}

QString LinuxDeviceInfoSource::currentLocale() const {
    return QLocale::system().bcp47Name();
}

QString LinuxDeviceInfoSource::keyValue(const QString& path, const QString& key) const {
    QFile file(root_ + path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + QLatin1Char('=');
    while (!file.atEnd()) {
        // Lines are trimmed before matching, so leading spaces are allowed, but a line with a
        // space before '=' or a leading '#' does not match.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size()).trimmed();
        // A value wrapped in matching double or single quotes loses that one pair; a value with
        // only an opening quote keeps it.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // The first matching line wins; later lines with the same key are ignored.
        return value;
    }
    return {};
}

QString LinuxDeviceInfoSource::firstLine(const QString& path) const {
    QFile file(root_ + path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only the first line is read; trimming removes its newline.
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace tavo
