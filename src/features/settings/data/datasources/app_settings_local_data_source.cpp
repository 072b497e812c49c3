/*
 * Reads, writes and watches the single AppSettings record stored in the box under `key`.
 */
#include "features/settings/data/datasources/app_settings_local_data_source.h"

#include <boxstore/box.h>

namespace tavo {

std::optional<AppSettings> AppSettingsLocalDataSource::read() const {
    const auto value = box_.get(std::string(key));
    // An empty key and a value of another kind both read as nullopt, so callers cannot tell them
    // apart.
    if (!value || !value->holdsRecord<AppSettings>())
        return std::nullopt;
    return value->asRecord<AppSettings>();
}

void AppSettingsLocalDataSource::write(const AppSettings& settings) {
    box_.put(std::string(key), boxstore::Value::record(settings));
}

boxstore::Subscription AppSettingsLocalDataSource::watch(std::function<void(const AppSettings&)> onChange) {
    // onChange is moved into the box's callback, so the caller's function object is not needed
    // after this call.
    return box_.watch(std::string(key), [onChange = std::move(onChange)](const boxstore::BoxEvent& event) {
        if (!event.deleted && event.value.holdsRecord<AppSettings>())
            onChange(event.value.asRecord<AppSettings>());
    });
}

} // namespace tavo
