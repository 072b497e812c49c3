#pragma once

#include <QString>

#include <optional>

namespace tavo {

// The version the user chose to skip in the upgrade dialog. The app's settings keep it; the
// version check only reads and sets it, so it knows this interface and not the settings.
class IgnoredVersionPreference {
public:
    virtual ~IgnoredVersionPreference() = default;

    virtual std::optional<QString> ignoredVersion() const = 0;
    // Saves `version` in the background; the caller does not wait for it.
    virtual void ignoreVersion(const QString& version) = 0;

protected:
    IgnoredVersionPreference() = default;
    IgnoredVersionPreference(const IgnoredVersionPreference&) = default;
    IgnoredVersionPreference& operator=(const IgnoredVersionPreference&) = default;
};

} // namespace tavo
