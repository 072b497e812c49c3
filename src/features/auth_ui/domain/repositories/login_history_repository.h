#pragma once

#include "features/auth_ui/domain/entities/login_history.h"

#include <boxstore/subscription.h>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

// The remembered sign-in identifiers, most recent first, at most `capacity`.
class LoginHistoryRepository {
public:
    static constexpr int capacity = 5;

    virtual ~LoginHistoryRepository() = default;
    // The stored history; empty when nothing is stored.
    virtual QCoro::Task<LoginHistory> load() = 0;
    virtual boxstore::Subscription watch(std::function<void(const LoginHistory&)> onChange) = 0;
    // Puts `identifier` in front with the current time, without duplicates, keeping the capacity.
    virtual QCoro::Task<void> addEntry(QString identifier) = 0;
    virtual QCoro::Task<void> removeEntry(QString identifier) = 0;
};

} // namespace tavo
