/*
 * Loads, saves and watches the desktop-notification flag, a plain boolean stored under its own key
 * in the box. load and save run inside runGuard; watch maps store events onto booleans.
 */
#include "features/settings/data/repositories/desktop_notification_setting_repository.h"

#include <boxstore/box.h>

namespace tavo {

QCoro::Task<bool> DesktopNotificationSettingRepository::load() {
    co_return co_await runGuard<bool>(QStringLiteral("load desktop notification setting"),
                                      [this]() -> QCoro::Task<bool> {
                                          const auto value = box_.get(std::string(key));
                                          // A missing key or a non-boolean value both give
                                          // defaultEnabled. For example, a string stored under the
                                          // key still loads as true.
                                          if (!value || value->kind() != boxstore::Value::Kind::boolean)
                                              co_return defaultEnabled;
                                          co_return value->asBool();
                                      });
}

QCoro::Task<void> DesktopNotificationSettingRepository::save(bool enabled) {
    co_await runGuard<void>(QStringLiteral("save desktop notification setting"),
                            [this, enabled]() -> QCoro::Task<void> {
                                // The store's accepted write is what drives the watch callback,
                                // and through it the notifier's state.
                                box_.put(std::string(key), boxstore::Value::boolean(enabled));
                                co_return;
                            });
}

boxstore::Subscription DesktopNotificationSettingRepository::watch(std::function<void(bool)> onChange) {
    // Events that are neither deletions nor booleans are dropped, so the last reported value
    // stands.
    return box_.watch(std::string(key), [onChange = std::move(onChange)](const boxstore::BoxEvent& event) {
        // A deletion (also the undo of a first write that failed) brings the default back.
        if (event.deleted)
            onChange(defaultEnabled);
        else if (event.value.kind() == boxstore::Value::Kind::boolean)
            onChange(event.value.asBool());
    });
}

} // namespace tavo
