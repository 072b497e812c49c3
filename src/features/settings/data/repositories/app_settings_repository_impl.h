/*
 * Declares the settings repository that stores through an AppSettingsLocalDataSource. The data
 * source is held by reference, so it must outlive the repository.
 */
#pragma once

#include "features/settings/domain/repositories/app_settings_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

namespace tavo {

class AppSettingsLocalDataSource;

class AppSettingsRepositoryImpl : public AppSettingsRepository, private RepositoryGuardMixin {
public:
    explicit AppSettingsRepositoryImpl(AppSettingsLocalDataSource& dataSource) : dataSource_(dataSource) {}

    QCoro::Task<AppSettings> load() override;
    QCoro::Task<void> save(AppSettings settings) override;
    boxstore::Subscription watch(std::function<void(const AppSettings&)> onChange) override;

private:
    // Not owned; it shares its box with the desktop-notification repository.
    AppSettingsLocalDataSource& dataSource_;
};

} // namespace tavo
