#pragma once

#include "core/state/async_notifier.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <boxstore/subscription.h>

namespace tavo {

class DesktopNotificationSettingRepository;

// The "桌面通知" setting: whether a change of the connection while the window is hidden or in
// the background raises a desktop notification. On by default.
class DesktopNotificationSettingNotifier : public AsyncNotifier<bool>, private NotifierGuardMixin {
    Q_OBJECT
public:
    DesktopNotificationSettingNotifier(StateContainer& container, DesktopNotificationSettingRepository& repository,
                                       ActivitySink& activity, AppToast& toast);

    // The setting as it applies now: the stored value, or on while it is unknown.
    bool isEnabled() const;
    QCoro::Task<void> setEnabled(bool enabled);

protected:
    QCoro::Task<bool> build() override;

private:
    DesktopNotificationSettingRepository& repository_;
    boxstore::Subscription watch_;
};

} // namespace tavo
