#pragma once

#include "core/public_service/upgrade_dialog_host.h"

#include <QObject>

namespace tavo {

// Opens the upgrade dialog in the app's window, if the window's screens exist yet.
class PublicService : public QObject {
    Q_OBJECT
public:
    void setDialogHost(UpgradeDialogHost* host) { host_ = host; }

    // Completes when the dialog closes (at once when there is no screen to show it on).
    QCoro::Task<void> openUpgradeDialog(UpgradeDialogContent content, std::function<void()> onIgnore = {});

private:
    UpgradeDialogHost* host_ = nullptr;
};

} // namespace tavo
