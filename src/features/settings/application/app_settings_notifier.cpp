/*
 * Holds the app settings as async state. build subscribes to the repository's change watch and
 * then loads the stored settings. Each setter derives the next settings from the current ones with
 * copyWith and hands them to update. update runs an optional step and the save as one runAction
 * inside guardState, then returns next as the state's value. Before any data exists, current()
 * starts from default AppSettings.
 */
#include "features/settings/application/app_settings_notifier.h"

#include "core/desktop/launch_at_startup_service.h"
#include "features/settings/domain/repositories/app_settings_repository.h"

namespace tavo {

AppSettingsNotifier::AppSettingsNotifier(StateContainer& container, AppSettingsRepository& repository,
                                         LaunchAtStartupService& launchAtStartup, ActivitySink& activity,
                                         AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("AppSettingsNotifier")), NotifierGuardMixin(activity, toast),
      repository_(repository), launchAtStartup_(launchAtStartup) {}

QCoro::Task<AppSettings> AppSettingsNotifier::build() {
    // Each change the store reports is pushed straight into the state with setData. The
    // subscription is kept in watch_.
    watch_ = repository_.watch([this](const AppSettings& settings) { setData(settings); });
    co_return co_await repository_.load();
}

ThemeMode AppSettingsNotifier::themeMode() const {
    // Before the load finishes, or after it fails, the toolkit follows the system theme.
    if (!state().hasData())
        return ThemeMode::system;
    switch (state().value()->theme) {
    case AppThemePreference::light:
        return ThemeMode::light;
    case AppThemePreference::dark:
        return ThemeMode::dark;
    case AppThemePreference::system:
        break;
    }
    // System, and any value outside the enumerators, map to the system theme.
    return ThemeMode::system;
}

QCoro::Task<void> AppSettingsNotifier::setTheme(AppThemePreference theme) {
    const AppSettings settings = current();
    // Only the theme setter skips an unchanged value; the other setters save even when nothing
    // differs.
    if (settings.theme == theme)
        co_return;
    const AppSettings next = settings.copyWith({.theme = theme});
    co_await update(next, QStringLiteral("更新主题模式"), {.successMessage = QStringLiteral("主题模式已更新")});
}

QCoro::Task<void> AppSettingsNotifier::setDtlsEnabled(bool enabled) {
    const AppSettings next = current().copyWith({.dtlsEnabled = enabled});
    co_await update(next, QStringLiteral("更新 DTLS 设置"), {.successMessage = QStringLiteral("DTLS 设置已更新")});
}

QCoro::Task<void> AppSettingsNotifier::setAutoStartOnBoot(bool enabled) {
    const AppSettings next = current().copyWith({.autoStartOnBoot = enabled});
    // The login item is registered before the save, inside the same action, so if registering
    // throws, the setting is not saved.
    auto registerLoginItem = [this, enabled]() { return launchAtStartup_.setEnabled(enabled); };
    co_await update(next, QStringLiteral("更新开机自启设置"), {.successMessage = QStringLiteral("开机自启设置已更新")},
                    registerLoginItem);
}

std::optional<QString> AppSettingsNotifier::ignoredVersion() const {
    const std::optional<AppSettings> settings = state().value();
    // Gives no value until settings are loaded.
    return settings ? settings->ignoredVersion : std::nullopt;
}

QCoro::Task<void> AppSettingsNotifier::setIgnoredVersion(QString version) {
    // Made before the await: GCC 12 destroys a temporary with a QString inside a co_await
    // expression twice (the text's reference count went below zero).
    const AppSettings next = current().copyWith({.ignoredVersion = version});
    // Both toasts are suppressed, so ignoring a version shows nothing on success or failure.
    co_await update(next, QStringLiteral("保存已忽略版本"),
                    {.errorToast = Toast::suppress, .successToast = Toast::suppress});
}

QCoro::Task<void> AppSettingsNotifier::update(AppSettings next, QString label, ActionOptions options,
                                              std::function<QCoro::Task<void>()> before) {
    // The lambdas capture next, label, options and before by reference. That holds only because
    // update awaits guardState to completion before its own frame ends.
    co_await guardState([&]() -> QCoro::Task<AppSettings> {
        co_await runAction<void>(
            [&]() -> QCoro::Task<void> {
                if (before)
                    co_await before();
                co_await repository_.save(next);
            },
            label, options);
        co_return next;
    });
}

} // namespace tavo
