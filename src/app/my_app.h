#pragma once

#include "app/router/app_router.h"
#include "app/shell/confirmation_dialog.h"
#include "app/shell/toast_list_model.h"
#include "app/shell/upgrade_dialog.h"
#include "app/themes/app_theme.h"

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
class SplashNotifier;
class StateNotifierBase;
class SystemTrayService;
class WindowLifecycleChannel;

// The app root: the window (shown before the stores open), then, once the container exists, the
// router, the theme that follows the settings, the toast and dialog hosts, the splash and the
// desktop services. The screens read it as `app`.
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

    // The theme toggle: "light" or "dark", stored in the settings.
    Q_INVOKABLE void selectTheme(const QString& mode);

Q_SIGNALS:
    void startedChanged();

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
    std::unique_ptr<DesktopWindowService> windowService_;
    std::unique_ptr<SystemTrayService> tray_;
    std::unique_ptr<DesktopNotifier> notifications_;
    std::unique_ptr<SplashNotifier> splash_;
    std::unique_ptr<RouterRefreshNotifier> refresh_;
    std::unique_ptr<AppRouter> router_;
};

} // namespace tavo
