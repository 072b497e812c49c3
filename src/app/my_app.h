#pragma once

#include "app/router/app_router.h"
#include "app/shell/toast_list_model.h"
#include "app/shell/upgrade_dialog.h"
#include "app/themes/app_theme.h"
#include "core/auth/application/auth_notifier.h"
#include "core/config/app_config_notifier.h"
#include "core/public_service/application/agreement_document_notifier.h"
#include "core/public_service/application/version_check_notifier.h"
#include "core/public_service/public_service.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"
#include "features/access_endpoint/application/access_endpoints_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/account/application/account_notifier.h"
#include "features/account/application/trusted_device_notifier.h"
#include "features/auth_ui/application/login_history_notifier.h"
#include "features/logs/application/activities_notifier.h"
#include "features/settings/application/app_settings_notifier.h"
#include "features/settings/application/desktop_notification_setting_notifier.h"
#include "shared/dialogs/confirmation_dialog.h"
#include "shared/toast/app_toast.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace tavo {

class AppContainer;
class DesktopColorScheme;
class DesktopNotifier;
class DesktopWindowService;
class QuickDesktopWindow;
class RouterRefreshNotifier;
class SleepMonitor;
class SplashNotifier;
class StateNotifierBase;
class SystemTrayService;
class WindowLifecycleChannel;

// The app root: the window (shown before the stores open), then, once the container exists, the
// router, the theme that follows the settings, the toast and dialog hosts, the splash and the
// desktop services. The shell reads it as `app` and hands each page the state holders it needs
// (null until started).
class MyApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by main")
    Q_PROPERTY(bool started READ isStarted NOTIFY startedChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(tavo::AppRouter* router READ router NOTIFY startedChanged)
    Q_PROPERTY(tavo::AppTheme* theme READ theme CONSTANT)
    Q_PROPERTY(tavo::ToastListModel* toasts READ toasts CONSTANT)
    Q_PROPERTY(tavo::ConfirmationDialog* confirmation READ confirmation CONSTANT)
    Q_PROPERTY(tavo::UpgradeDialog* upgradeDialog READ upgradeDialog CONSTANT)
    Q_PROPERTY(QObject* vpnWarning READ vpnWarning NOTIFY startedChanged)
    Q_PROPERTY(QVariantList navigationItems READ navigationItemList CONSTANT)
    Q_PROPERTY(tavo::AppToast* toast READ toast NOTIFY startedChanged)
    Q_PROPERTY(tavo::AuthNotifier* auth READ auth NOTIFY startedChanged)
    Q_PROPERTY(tavo::AppConfigNotifier* appConfig READ appConfig NOTIFY startedChanged)
    Q_PROPERTY(tavo::LoginHistoryNotifier* loginHistory READ loginHistory NOTIFY startedChanged)
    Q_PROPERTY(tavo::AgreementDocumentNotifier* userAgreement READ userAgreement NOTIFY startedChanged)
    Q_PROPERTY(tavo::AgreementDocumentNotifier* privacyAgreement READ privacyAgreement NOTIFY startedChanged)
    Q_PROPERTY(tavo::AccessEndpointsNotifier* accessEndpoints READ accessEndpoints NOTIFY startedChanged)
    Q_PROPERTY(tavo::VpnNotifier* vpn READ vpn NOTIFY startedChanged)
    Q_PROPERTY(tavo::vpn::VpnAdapter* vpnAdapter READ vpnAdapter NOTIFY startedChanged)
    Q_PROPERTY(tavo::ActivitiesNotifier* activities READ activities NOTIFY startedChanged)
    Q_PROPERTY(tavo::AccountNotifier* account READ account NOTIFY startedChanged)
    Q_PROPERTY(tavo::TrustedDeviceNotifier* trustedDevices READ trustedDevices NOTIFY startedChanged)
    Q_PROPERTY(tavo::AppSettingsNotifier* settings READ settings NOTIFY startedChanged)
    Q_PROPERTY(tavo::DesktopNotificationSettingNotifier* notificationSetting READ notificationSetting NOTIFY startedChanged)
    Q_PROPERTY(tavo::VersionCheckNotifier* versionCheck READ versionCheck NOTIFY startedChanged)
    Q_PROPERTY(tavo::PublicService* publicService READ publicService NOTIFY startedChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY startedChanged)
    Q_PROPERTY(bool desktop READ isDesktop NOTIFY startedChanged)
    // The settings screen's diagnostics export (a DiagnosticsExporter); null until set.
    Q_PROPERTY(QObject* diagnostics READ diagnostics NOTIFY startedChanged)
    // The stored theme preference is dark (the theme toggle's pill follows it, not the system's).
    Q_PROPERTY(bool darkSelected READ isDarkSelected NOTIFY themeModeChanged)
public:
    explicit MyApp(WindowLifecycleChannel& lifecycleChannel, QObject* parent = nullptr);
    ~MyApp() override;

    // Start-up step 4: loads the root screen and shows the window, centred, then focuses it;
    // done once the window is on the screen (its first frame presented).
    QCoro::Task<void> initDesktopWindow();
    // Start-up step 11: the user interface over the container; the splash takes it from here.
    void start(AppContainer& container);

    bool isStarted() const { return container_ != nullptr; }
    // The screens' state holders read their notifiers here; null until start().
    AppContainer* container() const { return container_; }
    QString title() const;
    AppRouter* router() const { return router_.get(); }
    AppTheme* theme() const { return theme_.get(); }
    ToastListModel* toasts() const { return toasts_.get(); }
    ConfirmationDialog* confirmation() const { return confirmation_.get(); }
    UpgradeDialog* upgradeDialog() const { return upgradeDialog_.get(); }
    QObject* vpnWarning() const;
    QVariantList navigationItemList() const;
    QuickDesktopWindow* window() const { return window_.get(); }
    DesktopWindowService* windowService() const { return windowService_.get(); }

    // The state holders the screens are handed.
    AppToast* toast() const;
    AuthNotifier* auth() const;
    AppConfigNotifier* appConfig() const;
    LoginHistoryNotifier* loginHistory() const;
    AgreementDocumentNotifier* userAgreement() const;
    AgreementDocumentNotifier* privacyAgreement() const;
    AccessEndpointsNotifier* accessEndpoints() const;
    VpnNotifier* vpn() const;
    vpn::VpnAdapter* vpnAdapter() const;
    ActivitiesNotifier* activities() const;
    AccountNotifier* account() const;
    TrustedDeviceNotifier* trustedDevices() const;
    AppSettingsNotifier* settings() const;
    DesktopNotificationSettingNotifier* notificationSetting() const;
    VersionCheckNotifier* versionCheck() const;
    PublicService* publicService() const;
    QString appVersion() const;
    QObject* diagnostics() const { return diagnostics_; }
    void setDiagnostics(QObject* exporter);
    bool isDesktop() const;
    bool isDarkSelected() const;

    // The theme toggle: "light" or "dark", stored in the settings.
    Q_INVOKABLE void selectTheme(const QString& mode);

Q_SIGNALS:
    void startedChanged();
    void themeModeChanged();

private:
    void applyThemeMode();
    // Desktop notifications follow the window's focus and the user's setting.
    void updateNotificationInputs();
    QCoro::Task<void> exitProcess();

    WindowLifecycleChannel& lifecycleChannel_;
    std::unique_ptr<DesktopColorScheme> colorScheme_;
    std::unique_ptr<AppTheme> theme_;
    std::unique_ptr<ToastListModel> toasts_;
    std::unique_ptr<ConfirmationDialog> confirmation_;
    std::unique_ptr<UpgradeDialog> upgradeDialog_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<QuickDesktopWindow> window_;

    AppContainer* container_ = nullptr;
    QObject* diagnostics_ = nullptr;
    std::unique_ptr<DesktopWindowService> windowService_;
    std::unique_ptr<SystemTrayService> tray_;
    std::unique_ptr<DesktopNotifier> notifications_;
    std::unique_ptr<SleepMonitor> sleepMonitor_;
    std::unique_ptr<SplashNotifier> splash_;
    std::unique_ptr<RouterRefreshNotifier> refresh_;
    std::unique_ptr<AppRouter> router_;
};

} // namespace tavo
