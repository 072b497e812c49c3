/*
 * Implements the settings repository over the local data source. load and save each run inside
 * runGuard under a label, and watch passes straight through to the data source.
 */
#include "features/settings/data/repositories/app_settings_repository_impl.h"

#include "features/settings/data/datasources/app_settings_local_data_source.h"

namespace tavo {

QCoro::Task<AppSettings> AppSettingsRepositoryImpl::load() {
    co_return co_await runGuard<AppSettings>(QStringLiteral("load settings"), [this]() -> QCoro::Task<AppSettings> {
        if (auto stored = dataSource_.read())
            co_return *stored;
        // On the first load the box is empty. The default-constructed settings (theme system, DTLS
        // on, close action ask) are written, so the record exists from then on.
        const AppSettings defaults;
        dataSource_.write(defaults);
        co_return defaults;
    });
}

QCoro::Task<void> AppSettingsRepositoryImpl::save(AppSettings settings) {
    // settings is captured by reference. This is safe only because runGuard is awaited before save
    // returns.
    co_await runGuard<void>(QStringLiteral("save settings"), [this, &settings]() -> QCoro::Task<void> {
        dataSource_.write(settings);
        co_return;
    });
}

boxstore::Subscription AppSettingsRepositoryImpl::watch(std::function<void(const AppSettings&)> onChange) {
    return dataSource_.watch(std::move(onChange));
}

} // namespace tavo
