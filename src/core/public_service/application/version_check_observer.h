#pragma once

#include "core/state/state_container.h"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace tavo {

class AppToast;
class IgnoredVersionPreference;
class PublicService;
class VersionCheckNotifier;
struct CheckVersionResponse;

// Watches every state change in the container and announces what a new version-check answer
// means: the upgrade dialog (one at a time), or a toast for a manual check.
class VersionCheckObserver : public QObject, public StateObserver {
    Q_OBJECT
public:
    VersionCheckObserver(VersionCheckNotifier& versionCheck, IgnoredVersionPreference& ignoredVersion,
                         PublicService& publicService, AppToast& toast);

    void didUpdate(StateNotifierBase& notifier) override;
    bool isDialogShowing() const { return dialogShowing_; }

private:
    QCoro::Task<void> showDialog(CheckVersionResponse response);

    VersionCheckNotifier& versionCheck_;
    IgnoredVersionPreference& ignoredVersion_;
    PublicService& publicService_;
    AppToast& toast_;
    bool dialogShowing_ = false;
};

} // namespace tavo
