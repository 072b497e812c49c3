#pragma once

#include "features/settings/domain/entities/app_settings.h"

#include <boxstore/subscription.h>

#include <functional>
#include <optional>

namespace tavo::boxstore {
class Box;
}

namespace tavo {

// The box "app_settings_box": one AppSettings under the key "singleton".
class AppSettingsLocalDataSource {
public:
    static constexpr const char* boxName = "app_settings_box";
    static constexpr const char* key = "singleton";

    explicit AppSettingsLocalDataSource(boxstore::Box& box) : box_(box) {}

    std::optional<AppSettings> read() const;
    void write(const AppSettings& settings);
    // Writes of an AppSettings value under the key; deletions and other values are skipped.
    boxstore::Subscription watch(std::function<void(const AppSettings&)> onChange);

private:
    boxstore::Box& box_;
};

} // namespace tavo
