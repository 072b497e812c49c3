#pragma once

#include "features/auth_ui/domain/entities/login_history.h"

#include <boxstore/subscription.h>

#include <functional>
#include <optional>

namespace tavo::boxstore {
class Box;
}

namespace tavo {

// The box "login_history_box": the whole LoginHistory under the key "singleton".
class LoginHistoryLocalDataSource {
public:
    static constexpr const char* boxName = "login_history_box";
    static constexpr const char* key = "singleton";

    explicit LoginHistoryLocalDataSource(boxstore::Box& box) : box_(box) {}

    std::optional<LoginHistory> read() const;
    void write(const LoginHistory& history);
    // Writes of a LoginHistory value under the key; deletions and other values are skipped.
    boxstore::Subscription watch(std::function<void(const LoginHistory&)> onChange);

private:
    boxstore::Box& box_;
};

} // namespace tavo
