#pragma once

#include "core/public_service/domain/entities/check_version_response.h"

#include <optional>

namespace tavo {

// What a new version-check answer leads to.
enum class UpgradeAnnouncement {
    nothing,
    // The upgrade dialog (forced or optional).
    dialog,
    // Information toast: the update exists but the user ignored this version.
    ignoredVersionToast,
    // Success toast "当前已是最新版本".
    upToDateToast,
};

struct UpgradeAnnouncementInputs {
    // The answer the new state carries; none after a failed check.
    std::optional<CheckVersionResponse> response;
    bool manual = false;
    std::optional<QString> ignoredVersion;
    bool dialogShowing = false;
};

// The version check's announcement rule: an update opens the dialog unless one is open or the
// user ignored that (optional) version; a manual check without an update says so.
UpgradeAnnouncement upgradeAnnouncementFor(const UpgradeAnnouncementInputs& inputs);

} // namespace tavo
