#pragma once

#include "core/public_service/application/version_check_notifier.h"
#include "core/public_service/public_service.h"
#include "features/settings/application/app_settings_notifier.h"
#include "features/settings/application/desktop_notification_setting_notifier.h"
#include "features/settings/domain/entities/app_settings.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The theme select's entries, in the order shown: "浅色模式", "深色模式", "跟随系统".
int themeSelectIndex(AppThemePreference theme);
std::optional<AppThemePreference> themeForSelectIndex(int index);

// The version tile's tap: the dialog of an update the last check found (its "忽略此版本" only
// closes it), otherwise a manual check.
QCoro::Task<void> openKnownUpdateOrCheck(VersionCheckNotifier& versionCheck, PublicService& publicService);

// What the settings screen shows and does: the stored settings (blocks only while they are
// known), the desktop-notification setting, the app version with its update dot, and the
// version tile's tap (the known update's dialog, or a manual check).
class SettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AppSettingsNotifier* settings READ settingsNotifier WRITE setSettings NOTIFY inputsChanged)
    Q_PROPERTY(tavo::DesktopNotificationSettingNotifier* notificationSetting READ notificationSetting WRITE
                   setNotificationSetting NOTIFY inputsChanged)
    Q_PROPERTY(tavo::VersionCheckNotifier* versionCheck READ versionCheck WRITE setVersionCheck NOTIFY inputsChanged)
    Q_PROPERTY(tavo::PublicService* publicService MEMBER publicService_ NOTIFY inputsChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY settingsChanged)
    Q_PROPERTY(bool dtlsEnabled READ dtlsEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool autoStartOnBoot READ autoStartOnBoot NOTIFY settingsChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsChanged)
    // This device's: a desktop shows the launch-at-start switch.
    Q_PROPERTY(bool desktop MEMBER desktop_ NOTIFY inputsChanged)
    Q_PROPERTY(QString appVersion MEMBER appVersion_ NOTIFY inputsChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY versionCheckChanged)
public:
    explicit SettingsPageModel(QObject* parent = nullptr);

    AppSettingsNotifier* settingsNotifier() const { return settings_; }
    void setSettings(AppSettingsNotifier* settings);
    DesktopNotificationSettingNotifier* notificationSetting() const { return notificationSetting_; }
    void setNotificationSetting(DesktopNotificationSettingNotifier* setting);
    VersionCheckNotifier* versionCheck() const { return versionCheck_; }
    void setVersionCheck(VersionCheckNotifier* versionCheck);

    bool isReady() const;
    bool dtlsEnabled() const { return settings().dtlsEnabled; }
    int themeIndex() const { return themeSelectIndex(settings().theme); }
    bool autoStartOnBoot() const { return settings().autoStartOnBoot; }
    bool notificationsEnabled() const;
    bool hasUpdate() const;

    Q_INVOKABLE void setDtlsEnabled(bool enabled);
    Q_INVOKABLE void selectTheme(int index);
    Q_INVOKABLE void setAutoStartOnBoot(bool enabled);
    Q_INVOKABLE void setNotificationsEnabled(bool enabled);
    // The version tile: the dialog of a known update (without "忽略此版本" doing more than
    // closing), otherwise a manual check.
    Q_INVOKABLE void checkUpdate();

Q_SIGNALS:
    void inputsChanged();
    void settingsChanged();
    void notificationsChanged();
    void versionCheckChanged();

private:
    AppSettings settings() const;

    QPointer<AppSettingsNotifier> settings_;
    QPointer<DesktopNotificationSettingNotifier> notificationSetting_;
    QPointer<VersionCheckNotifier> versionCheck_;
    QPointer<PublicService> publicService_;
    bool desktop_ = true;
    QString appVersion_;
};

} // namespace tavo
