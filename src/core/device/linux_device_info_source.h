#pragma once

#include "core/device/device_info_source.h"

namespace tavo {

// The Linux sources: the app-specific machine id (libsystemd), the pretty hostname of
// /etc/machine-info or the hostname, the DMI product name and vendor, /etc/os-release, and Qt's
// list of the user's interface languages. `root` prefixes every file path (tests).
class LinuxDeviceInfoSource : public DeviceInfoSource {
public:
    explicit LinuxDeviceInfoSource(QString root = {}) : root_(std::move(root)) {}

    std::optional<QString> systemGuid() const override;
    QString computerName() const override;
    QString hardwareModel() const override;
    std::optional<QString> hardwareVendor() const override;
    QString osVersion() const override;
    QString systemVersion() const override;
    QStringList preferredLocales() const override;
    QString currentLocale() const override;

private:
    // The value of `key` in a shell-style KEY=value file (quotes removed); empty when absent.
    QString keyValue(const QString& path, const QString& key) const;
    QString firstLine(const QString& path) const;

    QString root_;
};

} // namespace tavo
