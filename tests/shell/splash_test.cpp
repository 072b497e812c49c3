// The splash over a real container: it finishes the desktop start-up (window service, tray,
// launch at login from the stored setting) before it lets the router leave the splash.
#include "core/desktop/desktop_window.h"
#include "core/desktop/desktop_window_service.h"
#include "core/desktop/system_tray_service.h"
#include "features/splash/application/splash_notifier.h"
#include "platform/window/window_lifecycle_channel.h"
#include "support/app_fixture.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>

namespace tavo {
namespace {

// A window that shows nothing and records only the prevent-close flag; hasScreen returns true, so
// the service acts as if a screen were attached.
class QuietWindow : public DesktopWindow {
public:
    void show() override {}
    void focus() override {}
    void hide() override {}
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    bool hasScreen() const override { return true; }
    void navigate(const QString&) override {}
    bool preventClose = false;
};

class Splash : public test::AppFixture {
protected:
    void storeSettings(AppSettings settings) {
        // Writes into the box the local data source reads from; this must happen before start
        // builds the container, or the splash would read default settings.
        AppSettingsLocalDataSource(box(AppSettingsLocalDataSource::boxName)).write(settings);
    }

    // Builds the objects in dependency order: the tray needs the window service, and the splash
    // needs both plus the container's launch-at-startup service. Its version-check callback only
    // counts calls.
    void start() {
        AppContainer& app = makeContainer();
        // Disconnecting the VPN goes through the container's notifier; the last argument is a
        // coroutine that finishes at once.
        windowService = std::make_unique<DesktopWindowService>(
            window, channel, VpnControl{app.vpnNotifier, [&app] { return app.vpnNotifier.disconnect(); }},
            app.vpn.adapter(), []() -> QCoro::Task<void> { co_return; });
        tray = std::make_unique<SystemTrayService>(*windowService);
        splash = std::make_unique<SplashNotifier>(app.state, SplashNotifier::Services{app.settings, *windowService,
                                                                                      *tray, app.launchAtStartup,
                                                                                      [this] { ++versionChecks; }});
    }

    void waitForSplash() {
        QElapsedTimer clock;
        clock.start();
        // Polls by the real clock for up to 30 s and does not assert; the caller checks the state
        // afterwards.
        while (!splash->state() && clock.elapsed() < 30000)
            test::wait(QCoro::sleepFor(std::chrono::milliseconds(25)));
    }

    QuietWindow window;
    WindowLifecycleChannel channel;
    std::unique_ptr<DesktopWindowService> windowService;
    std::unique_ptr<SystemTrayService> tray;
    std::unique_ptr<SplashNotifier> splash;
    int versionChecks = 0;
};

TEST_F(Splash, StartsFalseAndEndsAfterTheWindowServiceTheTrayAndLaunchAtLogin) {
    AppSettings settings;
    // With autoStartOnBoot stored as true, the splash asks whether the login item is enabled, then
    // sets it, as the recorded calls show.
    settings.autoStartOnBoot = true;
    storeSettings(settings);
    start();
    EXPECT_FALSE(splash->state());
    waitForSplash();
    EXPECT_TRUE(splash->state());
    // The splash asks for a version check exactly once.
    EXPECT_EQ(versionChecks, 1);
    EXPECT_TRUE(window.preventClose);
    EXPECT_TRUE(channel.hasHandler());
    ASSERT_NE(tray->trayIcon(), nullptr);
    EXPECT_EQ(tray->trayIcon()->toolTip(), "TAVO");
    // The stored setting restored the missing login item.
    EXPECT_EQ(settingsChannel->calls, (QStringList{"isLoginItemEnabled", "setLoginItemEnabled"}));
    EXPECT_TRUE(settingsChannel->enabled);
    EXPECT_TRUE(log.lines("LaunchAtStartupService").contains("INFO 开机自启动已启用（从设置恢复）"));
}

// With default settings the launch-at-login registration is neither queried nor changed.
TEST_F(Splash, LaunchAtLoginOffLeavesTheRegistrationAlone) {
    start();
    waitForSplash();
    EXPECT_TRUE(splash->state());
    EXPECT_TRUE(settingsChannel->calls.isEmpty());
}

} // namespace
} // namespace tavo
