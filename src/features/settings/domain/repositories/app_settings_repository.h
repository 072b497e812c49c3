#pragma once

#include "features/settings/domain/entities/app_settings.h"

#include <boxstore/subscription.h>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

class AppSettingsRepository {
public:
    virtual ~AppSettingsRepository() = default;
    // The stored settings; the defaults are stored and returned when nothing is stored yet.
    virtual QCoro::Task<AppSettings> load() = 0;
    virtual QCoro::Task<void> save(AppSettings settings) = 0;
    // Every settings value written to the store, as soon as the store accepts it.
    virtual boxstore::Subscription watch(std::function<void(const AppSettings&)> onChange) = 0;
};

} // namespace tavo
