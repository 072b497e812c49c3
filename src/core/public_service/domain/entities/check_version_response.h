#pragma once

#include <QString>

namespace tavo {

// The backend's answer to a version check: whether a newer version exists for this platform,
// where to get it, and whether the user must update.
struct CheckVersionResponse {
    bool hasUpdate = false;
    QString latestVersion;
    QString updateUrl;
    QString releaseNotes;
    bool forceUpdate = false;

    bool operator==(const CheckVersionResponse&) const = default;
};

} // namespace tavo
