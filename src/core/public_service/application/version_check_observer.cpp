/*
 * Reacts to each state change of the version-check notifier. It gathers the new answer, the
 * trigger, the ignored version and whether a dialog is open, and lets upgradeAnnouncementFor
 * choose. It then shows a toast or opens the upgrade dialog. The dialog flag is set while the
 * dialog is open, so later answers announce nothing until it closes.
 */
#include "core/public_service/application/version_check_observer.h"

#include "core/public_service/application/upgrade_announcement.h"
#include "core/public_service/application/version_check_notifier.h"
#include "core/public_service/domain/repositories/ignored_version_preference.h"
#include "core/public_service/public_service.h"
#include "shared/toast/app_toast.h"

#include <QPointer>

namespace tavo {

VersionCheckObserver::VersionCheckObserver(VersionCheckNotifier& versionCheck, IgnoredVersionPreference& ignoredVersion,
                                           PublicService& publicService, AppToast& toast)
    : versionCheck_(versionCheck), ignoredVersion_(ignoredVersion), publicService_(publicService), toast_(toast) {}

void VersionCheckObserver::didUpdate(StateNotifierBase& notifier) {
    // The container reports every notifier; changes of any other notifier are ignored.
    if (&notifier != &versionCheck_)
        return;
    // A failed check is announced by its own error toast; the answer it carries from an earlier
    // check is not news.
    const bool failed = versionCheck_.state().hasError();
    const std::optional<CheckVersionResponse> response = failed ? std::nullopt : versionCheck_.response();
    const UpgradeAnnouncement announcement = upgradeAnnouncementFor({.response = response,
                                                                     .manual = versionCheck_.isManualCheck(),
                                                                     .ignoredVersion = ignoredVersion_.ignoredVersion(),
                                                                     .dialogShowing = dialogShowing_});
    switch (announcement) {
    case UpgradeAnnouncement::nothing:
        return;
    case UpgradeAnnouncement::upToDateToast:
        toast_.success(QStringLiteral("当前已是最新版本"));
        return;
    case UpgradeAnnouncement::ignoredVersionToast:
        // The response is present here, since this case is chosen only when an answer exists.
        toast_.info(QStringLiteral("发现新版本 ") + response->latestVersion,
                    QStringLiteral("您已忽略此版本，可在设置中重新检查"));
        return;
    case UpgradeAnnouncement::dialog:
        // The returned task is not awaited; didUpdate returns while the dialog is still open.
        showDialog(*response);
        return;
    }
}

QCoro::Task<void> VersionCheckObserver::showDialog(CheckVersionResponse response) {
    // Tracks whether this observer is destroyed while the dialog is awaited; if so, the flag is
    // left alone.
    QPointer<VersionCheckObserver> alive(this);
    // Set before awaiting, so an answer arriving while the dialog is open yields nothing.
    dialogShowing_ = true;
    std::function<void()> onIgnore;
    // A forced update gets an empty ignore callback, so it offers no way to ignore it.
    if (!response.forceUpdate) {
        IgnoredVersionPreference& ignoredVersion = ignoredVersion_;
        // The version is copied into the callback, so it keeps its own text after this frame ends.
        onIgnore = [&ignoredVersion, version = response.latestVersion] { ignoredVersion.ignoreVersion(version); };
    }
    const UpgradeDialogContent content{.forceUpdate = response.forceUpdate,
                                       .latestVersion = response.latestVersion,
                                       .releaseNotes = response.releaseNotes,
                                       .updateUrl = response.updateUrl};
    try {
        // Exceptions are swallowed so the flag reset below always runs.
        co_await publicService_.openUpgradeDialog(content, onIgnore);
    } catch (...) {
        // Opening failed: the flag is cleared below all the same.
    }
    if (alive)
        dialogShowing_ = false;
}

} // namespace tavo
