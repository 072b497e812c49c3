/*
 * Builds and runs the desktop app's root object, which the QML shell reads as `app`. Start-up
 * takes two steps, in order. initDesktopWindow loads the root screen and awaits the window's first
 * frame. start then receives the container and builds the window service, tray, splash, router,
 * notifications and sleep monitor on top of it. Until start, every container-backed accessor
 * returns null or empty, and the theme follows the desktop colour scheme. Afterwards, the theme
 * follows the stored setting. The destructor detaches the container's hosts and the window's
 * signals and destroys the engine first.
 */
#include "app/my_app.h"

#include "app/app_container.h"
#include "app/app_title.h"
#include "app/layouts/navigation_items.h"
#include "app/quick_desktop_window.h"
#include "app/router/router_refresh_notifier.h"
#include "app/shell/button_key_activation.h"
#include "app/shell/password_field_accessibility.h"
#include "app/themes/app_typography.h"
#include "platform/appearance/desktop_color_scheme.h"
#include "core/desktop/desktop_window_service.h"
#include "core/desktop/system_tray_service.h"
#include "features/splash/application/splash_notifier.h"
#include "platform/notifications/desktop_notifier.h"
#include "platform/power/sleep_monitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QQuickWindow>
#include <QScreen>
#include <stdexcept>

namespace tavo {

namespace {

const QSize minimumWindowSize{600, 600};
const QSize initialWindowSize{1200, 800};
// How long start-up waits for the window's first frame before it goes on without it.
constexpr std::chrono::milliseconds firstFrameLimit{1000};

// Explicit light and dark modes map directly. Only the system mode asks the desktop, so system on
// a desktop that prefers dark gives Brightness::dark.
Brightness brightnessOf(ThemeMode mode, const DesktopColorScheme& desktop) {
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    return desktop.prefersDark() ? Brightness::dark : Brightness::light;
}

} // namespace

// The header declares colorScheme_ before theme_, so *colorScheme_ already exists when theme_'s
// initialiser reads it. No container exists yet, so the first brightness always comes from the
// desktop.
MyApp::MyApp(WindowLifecycleChannel& lifecycleChannel, QObject* parent)
    : QObject(parent), lifecycleChannel_(lifecycleChannel),
      colorScheme_(std::make_unique<DesktopColorScheme>()),
      theme_(std::make_unique<AppTheme>(brightnessOf(ThemeMode::system, *colorScheme_),
                                        AppTypography::systemFontFamily())),
      toasts_(std::make_unique<ToastListModel>(*theme_)), confirmation_(std::make_unique<ConfirmationDialog>()),
      upgradeDialog_(std::make_unique<UpgradeDialog>()) {
    // "跟随系统" follows the desktop when it switches between light and dark, not only at start.
    connect(colorScheme_.get(), &DesktopColorScheme::changed, this, &MyApp::applyThemeMode);
    // The connection above is made before start(), so any change reported once monitoring begins
    // reaches applyThemeMode.
    colorScheme_->start();
}

MyApp::~MyApp() {
    // The toast and the public service were handed toasts_ and upgradeDialog_, which this object
    // owns. Clearing the hosts keeps the container from holding pointers to them after they are
    // destroyed.
    if (container_) {
        container_->toast.setHost(nullptr);
        container_->publicService.setDialogHost(nullptr);
    }
    // The window's last signals and events (it hides while it is destroyed) must not reach this
    // root or the window wrapper, which would read it as the QQuickWindow it no longer is.
    if (QQuickWindow* quick = window_ ? window_->quickWindow() : nullptr) {
        quick->disconnect(this);
        quick->removeEventFilter(window_.get());
    }
    // The screens go first: they read everything below.
    engine_.reset();
}

// Passes only the language part of the locale name: "zh_CN" becomes "zh" and "en_US" becomes "en".
QString MyApp::title() const {
    return generatedTitleForLanguage(QLocale().name().section(QLatin1Char('_'), 0, 0));
}

// Returns null before start(), because the window service is only created there.
QObject* MyApp::vpnWarning() const {
    return windowService_ ? &windowService_->warningDialog() : nullptr;
}

// Builds a fresh list on each call from navigationItems(), one variant map per item, in that
// order.
QVariantList MyApp::navigationItemList() const {
    QVariantList list;
    for (const NavigationItem& item : navigationItems())
        list.append(item.toVariantMap());
    return list;
}

// This and each accessor below point into the container, or return null before start(). QML
// re-reads them when startedChanged is emitted.
AppToast* MyApp::toast() const {
    return container_ ? &container_->toast : nullptr;
}
AuthNotifier* MyApp::auth() const {
    return container_ ? &container_->auth : nullptr;
}
AppConfigNotifier* MyApp::appConfig() const {
    return container_ ? &container_->appConfig : nullptr;
}
LoginHistoryNotifier* MyApp::loginHistory() const {
    return container_ ? &container_->loginHistory : nullptr;
}
AgreementDocumentNotifier* MyApp::userAgreement() const {
    return container_ ? &container_->userAgreement : nullptr;
}
AgreementDocumentNotifier* MyApp::privacyAgreement() const {
    return container_ ? &container_->privacyAgreement : nullptr;
}
AccessEndpointsNotifier* MyApp::accessEndpoints() const {
    return container_ ? &container_->accessEndpoints : nullptr;
}
VpnNotifier* MyApp::vpn() const {
    return container_ ? &container_->vpnNotifier : nullptr;
}
vpn::VpnAdapter* MyApp::vpnAdapter() const {
    return container_ ? &container_->vpn.adapter() : nullptr;
}
ActivitiesNotifier* MyApp::activities() const {
    return container_ ? &container_->activities : nullptr;
}
AccountNotifier* MyApp::account() const {
    return container_ ? &container_->account : nullptr;
}
TrustedDeviceNotifier* MyApp::trustedDevices() const {
    return container_ ? &container_->trustedDevices : nullptr;
}
AppSettingsNotifier* MyApp::settings() const {
    return container_ ? &container_->settings : nullptr;
}
DesktopNotificationSettingNotifier* MyApp::notificationSetting() const {
    return container_ ? &container_->notificationSetting : nullptr;
}
VersionCheckNotifier* MyApp::versionCheck() const {
    return container_ ? &container_->versionCheck : nullptr;
}
PublicService* MyApp::publicService() const {
    return container_ ? &container_->publicService : nullptr;
}
// Returns an empty string before start().
QString MyApp::appVersion() const {
    return container_ ? container_->deviceInfo.appVersion : QString();
}
// The diagnostics property is declared with startedChanged as its notify signal, so setting it
// emits that signal.
void MyApp::setDiagnostics(QObject* exporter) {
    diagnostics_ = exporter;
    Q_EMIT startedChanged();
}

// Returns false before start() and for both the light and system preferences.
bool MyApp::isDarkSelected() const {
    return container_ && container_->settings.themeMode() == ThemeMode::dark;
}

// Before start() there is no device info, so the app counts as a desktop until it learns
// otherwise.
bool MyApp::isDesktop() const {
    return !container_ || !container_->deviceInfo.isMobile();
}

QCoro::Task<void> MyApp::initDesktopWindow() {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Set before load() so the root object already sees `app` when it is created.
    engine_->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(this)}});
    engine_->load(QUrl(QStringLiteral("qrc:/qt/qml/Tavo/Shell/Main.qml")));
    // After Qt Quick's own accessibility factory, so that password fields get the masking one.
    installPasswordFieldAccessibility();
    // A failed load leaves no root objects. A root that is not a QQuickWindow also yields null,
    // and both cases end start-up with the exception below.
    auto* quickWindow =
        engine_->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    if (!quickWindow)
        throw std::runtime_error("the main window could not be created");
    quickWindow->setTitle(windowTitleForLocaleName(QLocale::system().name()));
    quickWindow->setMinimumSize(minimumWindowSize);
    // The initial 1200x800 size is already above the 600x600 minimum, so expandedTo leaves it
    // unchanged.
    quickWindow->resize(initialWindowSize.expandedTo(minimumWindowSize));
    if (QScreen* screen = quickWindow->screen()) {
        const QRect available = screen->availableGeometry();
        // Fits the window to the screen's available area without going under the minimum. For
        // example, 1366x728 available gives 1200x728. On a 500x500 area the result is still
        // 600x600.
        const QSize size = quickWindow->size().boundedTo(available.size()).expandedTo(minimumWindowSize);
        quickWindow->resize(size);
        quickWindow->setPosition(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    new ButtonKeyActivation(*quickWindow);
    // The wrapper connects to frameSwapped in its constructor. Creating it before show() means the
    // first frame cannot be presented before anything listens for it.
    window_ = std::make_unique<QuickDesktopWindow>(*quickWindow);
    window_->show();
    window_->focus();
    // The event loop puts the empty window on the screen now; the stores, the container and
    // the screens are made after it, instead of before its first frame.
    co_await window_->firstFrame(firstFrameLimit);
}

void MyApp::start(AppContainer& container) {
    // Set first, because the accessors, applyThemeMode and updateNotificationInputs all read
    // container_ to decide whether the app has started.
    container_ = &container;
    container.toast.setHost(toasts_.get());
    container.publicService.setDialogHost(upgradeDialog_.get());

    // The disconnect lambda captures the container by reference, as do the splash and router
    // lambdas below. They therefore rely on the container outliving the services built here.
    VpnControl vpn{container.vpnNotifier, [&container]() { return container.vpnNotifier.disconnect(); }};
    // Gives the window service a way to quit, through exitProcess, which disposes of the container
    // before exiting.
    windowService_ = std::make_unique<DesktopWindowService>(*window_, lifecycleChannel_, vpn, container.vpn.adapter(),
                                                            [this] { return exitProcess(); });
    // Construction follows dependency order: the tray takes the window service, the splash takes
    // both, the refresh notifier takes the splash, and the router reads the splash's state.
    tray_ = std::make_unique<SystemTrayService>(*windowService_);
    splash_ = std::make_unique<SplashNotifier>(
        container.state,
        SplashNotifier::Services{container.settings, *windowService_, *tray_, container.launchAtStartup, [&container] {
                                     container.versionCheck.checkVersion(VersionCheckTrigger::automatic);
                                 }});
    refresh_ = std::make_unique<RouterRefreshNotifier>(container.auth, *splash_);
    // The auth input reports loading while the auth state is loading, whatever the signed-in flag
    // says. Otherwise it reports signedIn or signedOut.
    router_ = std::make_unique<AppRouter>(AppRouter::Inputs{[this] { return splash_->state(); },
                                                            [&container] {
                                                                if (container.auth.state().isLoading())
                                                                    return AuthStatus::loading;
                                                                return container.auth.isSignedIn()
                                                                           ? AuthStatus::signedIn
                                                                           : AuthStatus::signedOut;
                                                            }});
    connect(refresh_.get(), &RouterRefreshNotifier::refresh, router_.get(), &AppRouter::refresh);
    // Setting a navigator is what makes the wrapper's hasScreen() true. Each location goes to the
    // router, and the call reports success unconditionally.
    window_->setNavigator([this](const QString& location) {
        router_->go(location);
        return true;
    });

    connect(&container.settings, &StateNotifierBase::stateChanged, this, &MyApp::applyThemeMode);
    // Applied once now so the stored preference replaces the desktop-derived brightness
    // immediately, not at the next settings change.
    applyThemeMode();

    // A change of the connection while the window is hidden or in the background also reaches
    // the desktop's notifications, with the toast's text.
    notifications_ = std::make_unique<DesktopNotifier>();
    if (QQuickWindow* quick = window_ ? window_->quickWindow() : nullptr) {
        // Both visibility and focus changes feed the window attention used by
        // updateNotificationInputs.
        connect(quick, &QWindow::visibleChanged, this, &MyApp::updateNotificationInputs);
        connect(quick, &QWindow::activeChanged, this, &MyApp::updateNotificationInputs);
    }
    connect(&container.vpnNotifier, &VpnNotifier::connectionNotice, this,
            [this](const QString& title, const QString& description, VpnNoticeKind kind) {
                // An empty description is sent as no body at all. Only failed notices are
                // critical; every other kind is normal.
                notifications_->notify(
                    title, description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                    kind == VpnNoticeKind::failed ? NotificationUrgency::critical : NotificationUrgency::normal);
            });
    connect(&container.notificationSetting, &StateNotifierBase::stateChanged, this, &MyApp::updateNotificationInputs);
    // Run once so the notifier starts with the current window attention and setting, before any
    // signal fires.
    updateNotificationInputs();

    // A tunnel that was up when the machine went to sleep is checked as soon as it wakes.
    sleepMonitor_ = std::make_unique<SleepMonitor>();
    // Connected before start() so a resume reported right after monitoring begins is not lost.
    connect(sleepMonitor_.get(), &SleepMonitor::resumed, &container.vpnNotifier, &VpnNotifier::checkAfterWake);
    sleepMonitor_->start();
    // isStarted() is now true, and every property notified by startedChanged is re-read by QML.
    Q_EMIT startedChanged();
}

void MyApp::updateNotificationInputs() {
    // Window signals can arrive outside a started app, and notifications_ only exists after
    // start(), so either being absent makes this a no-op.
    if (!notifications_ || !container_)
        return;
    const QQuickWindow* quick = window_ ? window_->quickWindow() : nullptr;
    WindowAttention attention = WindowAttention::hidden;
    // A hidden or missing window counts as hidden. A visible window counts as focused when active
    // and shownUnfocused otherwise.
    if (quick && quick->isVisible())
        attention = quick->isActive() ? WindowAttention::focused : WindowAttention::shownUnfocused;
    notifications_->setWindowAttention(attention);
    notifications_->setNotifications(container_->notificationSetting.isEnabled() ? DesktopNotifications::enabled
                                                                                 : DesktopNotifications::disabled);
}

// Also runs on desktop scheme changes, so the system preference keeps tracking the desktop both
// before start() and afterwards.
void MyApp::applyThemeMode() {
    // Until the settings are read the theme follows the desktop.
    const ThemeMode mode = container_ ? container_->settings.themeMode() : ThemeMode::system;
    theme_->setBrightness(brightnessOf(mode, *colorScheme_));
    Q_EMIT themeModeChanged();
}

void MyApp::selectTheme(const QString& mode) {
    if (!container_)
        return;
    // Only "dark" and "light" change the stored preference. Any other string, including an empty
    // one, leaves it as it is.
    if (mode == QLatin1String("dark"))
        container_->settings.setTheme(AppThemePreference::dark);
    else if (mode == QLatin1String("light"))
        container_->settings.setTheme(AppThemePreference::light);
}

// Only reachable through the window service created in start(), so container_ is set. Disposal is
// awaited so it finishes before the event loop exits with code 0.
QCoro::Task<void> MyApp::exitProcess() {
    co_await container_->dispose();
    QCoreApplication::exit(0);
}

} // namespace tavo
