#pragma once

#include "shared/mixins/repository_guard_mixin.h"

#include <boxstore/subscription.h>

#include <functional>

namespace tavo::boxstore {
class Box;
}

namespace tavo {

// Whether the connection's changes also reach the desktop's notifications. Kept in the box
// "app_settings_box" under a key of its own beside the settings record, whose layout is fixed.
class DesktopNotificationSettingRepository : private RepositoryGuardMixin {
public:
    static constexpr const char* key = "desktop_notifications";
    static constexpr bool defaultEnabled = true;

    explicit DesktopNotificationSettingRepository(boxstore::Box& box) : box_(box) {}

    // The stored value; the default (on) when nothing or something else is stored.
    QCoro::Task<bool> load();
    QCoro::Task<void> save(bool enabled);
    // Every boolean written under the key, as soon as the store accepts it; the default when the
    // key is deleted.
    boxstore::Subscription watch(std::function<void(bool)> onChange);

private:
    boxstore::Box& box_;
};

} // namespace tavo
