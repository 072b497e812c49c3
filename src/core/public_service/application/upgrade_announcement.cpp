/*
 * Decides the single announcement a version-check answer leads to.
 */
#include "core/public_service/application/upgrade_announcement.h"

namespace tavo {

UpgradeAnnouncement upgradeAnnouncementFor(const UpgradeAnnouncementInputs& inputs) {
    // A failed check announces nothing here, even a manual one.
    if (!inputs.response)
        return UpgradeAnnouncement::nothing;
    const CheckVersionResponse& response = *inputs.response;
    if (!response.hasUpdate)
        return inputs.manual ? UpgradeAnnouncement::upToDateToast : UpgradeAnnouncement::nothing;
    if (inputs.dialogShowing)
        return UpgradeAnnouncement::nothing;
    // Exact text comparison: the ignored version is the latestVersion text the user saw.
    const bool ignored = !response.forceUpdate && inputs.ignoredVersion == response.latestVersion;
    if (ignored)
        return inputs.manual ? UpgradeAnnouncement::ignoredVersionToast : UpgradeAnnouncement::nothing;
    return UpgradeAnnouncement::dialog;
}

} // namespace tavo
