#pragma once

#include <QString>

#include <optional>

namespace tavo {

// Stored as one byte each: the position in the enumeration is the value on disk.
enum class AppThemePreference { system, light, dark };
enum class CloseActionPreference { minimizeToTray, exit, ask };

// The one record of user preferences.
struct AppSettings {
    AppThemePreference theme = AppThemePreference::system;
    bool dtlsEnabled = true;
    CloseActionPreference closeAction = CloseActionPreference::ask;
    bool autoStartOnBoot = false;
    bool userAgreementAccepted = false;
    std::optional<QString> ignoredVersion;

    // Values to change; an absent value keeps the current one (so ignoredVersion cannot be
    // reset to none this way), and closeAction is always carried over.
    struct Changes {
        std::optional<AppThemePreference> theme;
        std::optional<bool> dtlsEnabled;
        std::optional<bool> autoStartOnBoot;
        std::optional<bool> userAgreementAccepted;
        std::optional<QString> ignoredVersion;
    };

    AppSettings copyWith(const Changes& changes) const;
    QString toString() const;
    bool operator==(const AppSettings&) const = default;
};

} // namespace tavo
