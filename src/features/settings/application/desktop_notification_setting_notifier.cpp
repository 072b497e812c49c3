/*
 * Keeps the desktop-notification switch as asynchronous state. build() subscribes to the
 * repository before it loads, so the first state is the stored value, and every later write or
 * deletion in the store reaches setData(). setEnabled() does the store write through runAction,
 * which is given a label and a success message. That is wrapped in guardState, which receives the
 * requested value as the lambda's result.
 */
#include "features/settings/application/desktop_notification_setting_notifier.h"

#include "features/settings/data/repositories/desktop_notification_setting_repository.h"

namespace tavo {

DesktopNotificationSettingNotifier::DesktopNotificationSettingNotifier(StateContainer& container,
                                                                       DesktopNotificationSettingRepository& repository,
                                                                       ActivitySink& activity, AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("DesktopNotificationSettingNotifier")),
      NotifierGuardMixin(activity, toast), repository_(repository) {}

QCoro::Task<bool> DesktopNotificationSettingNotifier::build() {
    // The subscription is kept in watch_. It is registered before load() runs, so a write that
    // lands while the load is still pending still reaches setData().
    watch_ = repository_.watch([this](bool enabled) { setData(enabled); });
    co_return co_await repository_.load();
}

bool DesktopNotificationSettingNotifier::isEnabled() const {
    // Before build() has produced a value, or when the state holds none, the default (on) applies.
    return state().value().value_or(DesktopNotificationSettingRepository::defaultEnabled);
}

QCoro::Task<void> DesktopNotificationSettingNotifier::setEnabled(bool enabled) {
    // The lambda's result, the requested value, is what guardState receives once the write has
    // finished.
    auto save = [this, enabled]() -> QCoro::Task<bool> {
        auto write = [this, enabled]() -> QCoro::Task<void> { co_await repository_.save(enabled); };
        co_await runAction<void>(write, QStringLiteral("更新桌面通知设置"),
                                 {.successMessage = QStringLiteral("桌面通知设置已更新")});
        co_return enabled;
    };
    co_await guardState(save);
}

} // namespace tavo
