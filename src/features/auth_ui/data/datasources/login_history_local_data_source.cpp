/*
 * Reads, writes and watches the whole login history as one record value under a fixed key in a
 * boxstore box.
 */
#include "features/auth_ui/data/datasources/login_history_local_data_source.h"

#include <boxstore/box.h>

namespace tavo {

std::optional<LoginHistory> LoginHistoryLocalDataSource::read() const {
    const auto value = box_.get(std::string(key));
    // A missing key and a value of another type both read as nothing, so callers fall back to an
    // empty history.
    if (!value || !value->holdsRecord<LoginHistory>())
        return std::nullopt;
    return value->asRecord<LoginHistory>();
}

void LoginHistoryLocalDataSource::write(const LoginHistory& history) {
    box_.put(std::string(key), boxstore::Value::record(history));
}

boxstore::Subscription LoginHistoryLocalDataSource::watch(std::function<void(const LoginHistory&)> onChange) {
    // onChange is moved into the box's callback, which only passes on history values that were
    // written, not deleted.
    return box_.watch(std::string(key), [onChange = std::move(onChange)](const boxstore::BoxEvent& event) {
        if (!event.deleted && event.value.holdsRecord<LoginHistory>())
            onChange(event.value.asRecord<LoginHistory>());
    });
}

} // namespace tavo
