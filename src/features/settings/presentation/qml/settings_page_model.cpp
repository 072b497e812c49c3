#include "settings_page_model.h"

#include "app/app_container.h"
#include "app/my_app.h"

namespace tavo {

namespace {
constexpr AppThemePreference selectOrder[] = {AppThemePreference::light, AppThemePreference::dark,
                                              AppThemePreference::system};
} // namespace

int themeSelectIndex(AppThemePreference theme) {
    for (int i = 0; i < 3; ++i)
        if (selectOrder[i] == theme)
            return i;
    return 2;
}

std::optional<AppThemePreference> themeForSelectIndex(int index) {
    if (index < 0 || index >= 3)
        return std::nullopt;
    return selectOrder[index];
}

QCoro::Task<void> openKnownUpdateOrCheck(VersionCheckNotifier& versionCheck, PublicService& publicService) {
    const std::optional<CheckVersionResponse> response = versionCheck.response();
    if (response && response->hasUpdate) {
        const UpgradeDialogContent content{.forceUpdate = response->forceUpdate,
                                           .latestVersion = response->latestVersion,
                                           .releaseNotes = response->releaseNotes,
                                           .updateUrl = response->updateUrl};
        co_await publicService.openUpgradeDialog(content);
        co_return;
    }
    co_await versionCheck.checkVersion(VersionCheckTrigger::manual);
}

SettingsPageModel::SettingsPageModel(QObject* parent) : QObject(parent) {}

void SettingsPageModel::setApp(MyApp* app) {
    if (app_ == app)
        return;
    if (app_)
        disconnect(app_, nullptr, this, nullptr);
    app_ = app;
    if (app_)
        connect(app_, &MyApp::startedChanged, this, &SettingsPageModel::attach);
    attach();
    Q_EMIT appChanged();
}

void SettingsPageModel::attach() {
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    AppContainer* container = app_ ? app_->container() : nullptr;
    if (container) {
        connections_ << connect(&container->settings, &StateNotifierBase::stateChanged, this,
                                &SettingsPageModel::settingsChanged);
        connections_ << connect(&container->notificationSetting, &StateNotifierBase::stateChanged, this,
                                &SettingsPageModel::notificationsChanged);
        connections_ << connect(&container->versionCheck, &StateNotifierBase::stateChanged, this,
                                &SettingsPageModel::versionCheckChanged);
    }
    Q_EMIT settingsChanged();
    Q_EMIT notificationsChanged();
    Q_EMIT versionCheckChanged();
}

AppSettings SettingsPageModel::settings() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    return container ? container->settings.state().value().value_or(AppSettings{}) : AppSettings{};
}

bool SettingsPageModel::isReady() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    return container && container->settings.state().hasData();
}

bool SettingsPageModel::notificationsEnabled() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    return !container || container->notificationSetting.isEnabled();
}

bool SettingsPageModel::isDesktop() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    return !container || !container->deviceInfo.isMobile();
}

QString SettingsPageModel::appVersion() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    return container ? container->deviceInfo.appVersion : QString();
}

bool SettingsPageModel::hasUpdate() const {
    AppContainer* container = app_ ? app_->container() : nullptr;
    if (!container)
        return false;
    const std::optional<CheckVersionResponse> response = container->versionCheck.response();
    return response && response->hasUpdate;
}

void SettingsPageModel::setDtlsEnabled(bool enabled) {
    if (AppContainer* container = app_ ? app_->container() : nullptr)
        container->settings.setDtlsEnabled(enabled);
}

void SettingsPageModel::selectTheme(int index) {
    AppContainer* container = app_ ? app_->container() : nullptr;
    const std::optional<AppThemePreference> theme = themeForSelectIndex(index);
    if (container && theme)
        container->settings.setTheme(*theme);
}

void SettingsPageModel::setAutoStartOnBoot(bool enabled) {
    if (AppContainer* container = app_ ? app_->container() : nullptr)
        container->settings.setAutoStartOnBoot(enabled);
}

void SettingsPageModel::setNotificationsEnabled(bool enabled) {
    if (AppContainer* container = app_ ? app_->container() : nullptr)
        container->notificationSetting.setEnabled(enabled);
}

void SettingsPageModel::checkUpdate() {
    if (AppContainer* container = app_ ? app_->container() : nullptr)
        openKnownUpdateOrCheck(container->versionCheck, container->publicService);
}

} // namespace tavo
