#pragma once

#include "core/public_service/domain/repositories/ignored_version_preference.h"
#include "core/state/async_notifier.h"
#include "features/settings/domain/entities/app_settings.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <boxstore/subscription.h>

namespace tavo {

class AppSettingsRepository;
class LaunchAtStartupService;

// The theme the toolkit should use.
enum class ThemeMode { system, light, dark };

// The current settings for the whole app, in step with the store; one setter per preference.
class AppSettingsNotifier : public AsyncNotifier<AppSettings>,
                            public IgnoredVersionPreference,
                            private NotifierGuardMixin {
    Q_OBJECT
public:
    AppSettingsNotifier(StateContainer& container, AppSettingsRepository& repository,
                        LaunchAtStartupService& launchAtStartup, ActivitySink& activity, AppToast& toast);

    ThemeMode themeMode() const;

    QCoro::Task<void> setTheme(AppThemePreference theme);
    QCoro::Task<void> setDtlsEnabled(bool enabled);
    QCoro::Task<void> setAutoStartOnBoot(bool enabled);
    QCoro::Task<void> setIgnoredVersion(QString version);

    std::optional<QString> ignoredVersion() const override;
    void ignoreVersion(const QString& version) override { setIgnoredVersion(version); }

protected:
    QCoro::Task<AppSettings> build() override;

private:
    AppSettings current() const { return state().value().value_or(AppSettings{}); }
    // Saves `next` (after `before`, when given) as one guarded action and settles the state on it.
    QCoro::Task<void> update(AppSettings next, QString label, ActionOptions options,
                             std::function<QCoro::Task<void>()> before = {});

    AppSettingsRepository& repository_;
    LaunchAtStartupService& launchAtStartup_;
    boxstore::Subscription watch_;
};

} // namespace tavo
