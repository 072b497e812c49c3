#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavo {

// What the operating system says about this device.
class DeviceInfoSource {
public:
    virtual ~DeviceInfoSource() = default;
    // A stable identifier of this machine for this app; none when the system has none.
    virtual std::optional<QString> systemGuid() const = 0;
    virtual QString computerName() const = 0;
    virtual QString hardwareModel() const = 0;
    virtual std::optional<QString> hardwareVendor() const = 0;
    // The distribution and its version for people ("Debian GNU/Linux 12 (bookworm)").
    virtual QString osVersion() const = 0;
    // The distribution's version number ("12").
    virtual QString systemVersion() const = 0;
    // The user's preferred languages, most preferred first (BCP 47 tags).
    virtual QStringList preferredLocales() const = 0;
    virtual QString currentLocale() const = 0;
};

} // namespace tavo
