/*
 * Backs the QML settings page. Each notifier setter swaps the followed notifier with follow(),
 * which re-routes its stateChanged to one of the model's own signals. Getters read the current
 * state, with fallbacks while a notifier is absent or has no data. The invokables forward to a
 * notifier only when it is set. Free helpers map the theme select's indices and run the version
 * tile's tap.
 */
#include "settings_page_model.h"

namespace tavo {

namespace {
// Index 0 is light, 1 is dark and 2 is system, matching the select's entries.
constexpr AppThemePreference selectOrder[] = {AppThemePreference::light, AppThemePreference::dark,
                                              AppThemePreference::system};
} // namespace

// For example, dark gives 1. The final return of 2 (system) is used only when no entry matches.
int themeSelectIndex(AppThemePreference theme) {
    for (int i = 0; i < 3; ++i)
        if (selectOrder[i] == theme)
            return i;
    return 2;
}

// For example, 0 gives light, while -1 or 3 give nullopt, which selectTheme then ignores.
std::optional<AppThemePreference> themeForSelectIndex(int index) {
    if (index < 0 || index >= 3)
        return std::nullopt;
    return selectOrder[index];
}

// Uses the response already cached by the notifier. Only when there is none, or it reports no
// update, does it run a manual check.
QCoro::Task<void> openKnownUpdateOrCheck(VersionCheckNotifier& versionCheck, PublicService& publicService) {
    const std::optional<CheckVersionResponse> response = versionCheck.response();
    // hasUpdate alone decides between the dialog and a manual check.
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

namespace {

// Follows `next` in place of `current`, telling `model` through `changed` when its state changes.
template <typename Notifier, typename Signal>
void follow(SettingsPageModel* model, QPointer<Notifier>& current, Notifier* next, Signal changed) {
    // Removes every connection from the old notifier to this model, so it can no longer raise this
    // model's signals.
    if (current)
        QObject::disconnect(current, nullptr, model, nullptr);
    current = next;
    if (current)
        QObject::connect(current, &StateNotifierBase::stateChanged, model, changed);
    // Emitted even when the new notifier is null, so QML rereads the derived properties with their
    // fallbacks.
    Q_EMIT (model->*changed)();
}

} // namespace

void SettingsPageModel::setSettings(AppSettingsNotifier* settings) {
    // Setting the same pointer again raises no signals.
    if (settings_ == settings)
        return;
    follow(this, settings_, settings, &SettingsPageModel::settingsChanged);
    Q_EMIT inputsChanged();
}

void SettingsPageModel::setNotificationSetting(DesktopNotificationSettingNotifier* setting) {
    if (notificationSetting_ == setting)
        return;
    follow(this, notificationSetting_, setting, &SettingsPageModel::notificationsChanged);
    Q_EMIT inputsChanged();
}

void SettingsPageModel::setVersionCheck(VersionCheckNotifier* versionCheck) {
    if (versionCheck_ == versionCheck)
        return;
    follow(this, versionCheck_, versionCheck, &SettingsPageModel::versionCheckChanged);
    Q_EMIT inputsChanged();
}

AppSettings SettingsPageModel::settings() const {
    // Without a notifier or data the defaults show. For example, themeIndex is 2 (system) and
    // dtlsEnabled is true.
    return settings_ ? settings_->state().value().value_or(AppSettings{}) : AppSettings{};
}

bool SettingsPageModel::isReady() const {
    return settings_ && settings_->state().hasData();
}

bool SettingsPageModel::notificationsEnabled() const {
    // An absent notifier reads as on, matching the repository's default.
    return !notificationSetting_ || notificationSetting_->isEnabled();
}

bool SettingsPageModel::hasUpdate() const {
    if (!versionCheck_)
        return false;
    const std::optional<CheckVersionResponse> response = versionCheck_->response();
    return response && response->hasUpdate;
}

void SettingsPageModel::setDtlsEnabled(bool enabled) {
    if (settings_)
        settings_->setDtlsEnabled(enabled);
}

void SettingsPageModel::selectTheme(int index) {
    const std::optional<AppThemePreference> theme = themeForSelectIndex(index);
    if (settings_ && theme)
        settings_->setTheme(*theme);
}

void SettingsPageModel::setAutoStartOnBoot(bool enabled) {
    if (settings_)
        settings_->setAutoStartOnBoot(enabled);
}

void SettingsPageModel::setNotificationsEnabled(bool enabled) {
    // The returned task is not awaited. The new value arrives through stateChanged and then
    // notificationsChanged.
    if (notificationSetting_)
        notificationSetting_->setEnabled(enabled);
}

void SettingsPageModel::checkUpdate() {
    // Both the version check and the public service must be set, or the tap does nothing.
    if (versionCheck_ && publicService_)
        openKnownUpdateOrCheck(*versionCheck_, *publicService_);
}

} // namespace tavo
