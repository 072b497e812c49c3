#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

// What the upgrade dialog shows.
struct UpgradeDialogContent {
    bool forceUpdate = false;
    QString latestVersion;
    QString releaseNotes;
    QString updateUrl;

    bool operator==(const UpgradeDialogContent&) const = default;
};

// Where the upgrade dialog appears: the app root's dialog host, once the window's screens exist.
class UpgradeDialogHost {
public:
    virtual ~UpgradeDialogHost() = default;
    // Shows the dialog and completes when it closes. `onIgnore` (optional) runs when the user
    // chooses "忽略此版本"; a forced update offers no such choice.
    virtual QCoro::Task<void> show(UpgradeDialogContent content, std::function<void()> onIgnore) = 0;
};

} // namespace tavo
