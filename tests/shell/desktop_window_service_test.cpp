// Window and quit handling over a window, a connection state and an engine of the test's own:
// close hides, quitting asks while a connection is up, and the three answers of the warning.
#include "core/desktop/desktop_window.h"
#include "core/desktop/desktop_window_service.h"
#include "core/desktop/system_tray_service.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"
#include "platform/window/window_lifecycle_channel.h"
#include "support/app_fixture.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Records each show, focus, hide and navigate request in order in calls, so a test can compare the
// exact sequence the service asked for. preventClose and screen hold what the service set and what
// it will read back.
class RecordingWindow : public DesktopWindow {
public:
    void show() override { calls.append("show"); }
    void focus() override { calls.append("focus"); }
    void hide() override { calls.append("hide"); }
    // Only stores the flag; the first test reads it to check that init turned close prevention on.
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    // Returns the screen field, which tests clear to take the path where the service quits without
    // opening the warning.
    bool hasScreen() const override { return screen; }
    void navigate(const QString& location) override { calls.append("navigate " + location); }

    QStringList calls;
    bool preventClose = false;
    bool screen = true;
};

// A StateNotifier that starts at idle and makes setState public, so tests move the connection
// state the service watches directly.
class TestVpnState : public StateNotifier<vpn::VpnState> {
public:
    explicit TestVpnState(StateContainer& container) : StateNotifier(container, "TestVpnState", vpn::VpnState::idle) {}
    using StateNotifier::setState;
};

// disconnect counts the call before it can throw, so adapter.disconnects rises even on the failing
// path. The throw happens inside the task, so it reaches whoever awaits it.
class RecordingAdapter : public vpn::VpnAdapter {
public:
    QCoro::Task<void> connect(vpn::VpnConfig) override { co_return; }
    QCoro::Task<void> disconnect() override {
        ++disconnects;
        if (failDisconnect)
            throw std::runtime_error("engine gone");
        co_return;
    }
    QCoro::Task<void> requestStats() override { co_return; }
    bool checkSession() override { return false; }
    QCoro::Task<std::optional<vpn::SessionInfo>> getSessionInfo() override { co_return std::nullopt; }
    QCoro::Task<void> dispose() override { co_return; }

    int disconnects = 0;
    bool failDisconnect = false;
};

// Members are built in declaration order, and service comes last, so the window, channel, state,
// adapter and counters it holds references to already exist.
class WindowService : public testing::Test {
protected:
    // init is awaited here, and the window calls it caused are then cleared so each test sees only
    // the calls its own steps cause.
    WindowService() {
        test::wait(service.init());
        window.calls.clear();
    }

    // The disconnect handed to VpnControl. It only counts and leaves vpnState unchanged, so a test
    // finishes or stalls a disconnect by setting the state itself.
    QCoro::Task<void> notifierDisconnect() {
        ++notifierDisconnects;
        co_return;
    }

    // Polls with a generous limit: the give-up timer fires late on a loaded machine.
    void waitUntil(const std::function<bool()>& condition) {
        // The condition is checked before each 25 ms sleep, so a condition that already holds
        // returns at once. After 30000 ms it returns quietly and leaves the test's expectations to
        // fail.
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 30000)
            test::wait(QCoro::sleepFor(25ms));
    }

    StateContainer container;
    TestVpnState vpnState{container};
    RecordingAdapter adapter;
    RecordingWindow window;
    WindowLifecycleChannel channel;
    int notifierDisconnects = 0;
    int exits = 0;
    // Two disconnect routes are counted apart: notifierDisconnects through VpnControl and
    // adapter.disconnects through the adapter. exits counts the exit callback, which here only
    // increments and never ends the process.
    DesktopWindowService service{window, channel, VpnControl{vpnState, [this] { return notifierDisconnect(); }},
                                 adapter, [this]() -> QCoro::Task<void> {
                                     ++exits;
                                     co_return;
                                 }};
};

// closeRequested only hides the window, even with a live connection: there is no exit and no
// disconnect of either kind.
TEST_F(WindowService, CloseOnlyHidesTheWindowEvenWhileConnected) {
    EXPECT_TRUE(window.preventClose);
    vpnState.setState(vpn::VpnState::connected);
    Q_EMIT window.closeRequested();
    EXPECT_EQ(window.calls, QStringList{"hide"});
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(adapter.disconnects, 0);
}

// onTerminateRequest while idle answers with an invalid QVariant, brings the window forward with
// show then focus, and exits once without opening the warning.
TEST_F(WindowService, QuitFromTheSystemWhileIdleShowsTheWindowAndExitsWithoutAsking) {
    const QVariant answer = test::wait(channel.call("onTerminateRequest"));
    EXPECT_FALSE(answer.isValid());
    EXPECT_EQ(window.calls, (QStringList{"show", "focus"}));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(adapter.disconnects, 0);
    EXPECT_FALSE(service.warningDialog().isOpen());
}

// A method name the service does not handle leaves the window and the exit count untouched.
TEST_F(WindowService, OtherMethodsOnTheChannelAreIgnored) {
    test::wait(channel.call("somethingElse"));
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(exits, 0);
}

// Each state is checked on its own. The toString text names the state in any failure message.
TEST_F(WindowService, ActiveStatesAreTheFiveOfAConnectionUnderWay) {
    using vpn::VpnState;
    for (VpnState state : {VpnState::connected, VpnState::authenticating, VpnState::authenticated, VpnState::connecting,
                           VpnState::disconnecting})
        EXPECT_TRUE(isVpnActive(state)) << qPrintable(toString(state));
    for (VpnState state : {VpnState::idle, VpnState::error, VpnState::userCancelled})
        EXPECT_FALSE(isVpnActive(state)) << qPrintable(toString(state));
}

// With hasScreen false and a live connection, requestExit calls the adapter's disconnect once and
// then exits, with no dialog.
TEST_F(WindowService, WithoutAScreenAnActiveConnectionIsTakenDownWithoutAsking) {
    window.screen = false;
    vpnState.setState(vpn::VpnState::connected);
    test::wait(service.requestExit());
    EXPECT_EQ(adapter.disconnects, 1);
    EXPECT_EQ(exits, 1);
}

// The first requestExit is started but not awaited, so it stays suspended while the warning is
// open. The second one is awaited and completes at once.
TEST_F(WindowService, KeepingTheConnectionChangesNothingAndALaterQuitAsksAgain) {
    vpnState.setState(vpn::VpnState::connected);
    auto exit = service.requestExit();
    ASSERT_TRUE(service.warningDialog().isOpen());
    // A second request while the warning is open is ignored: one dialog only.
    test::wait(service.requestExit());
    // keepConnection ends the pending exit without exiting, and isExitInProgress goes back to
    // false.
    service.warningDialog().keepConnection();
    test::wait(std::move(exit));
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(service.isExitInProgress());

    // Because the first exit has ended, a new request opens the warning again. minimizeToTray
    // answers it by hiding the window only.
    auto again = service.requestExit();
    EXPECT_TRUE(service.warningDialog().isOpen());
    service.warningDialog().minimizeToTray();
    test::wait(std::move(again));
    EXPECT_EQ(window.calls, QStringList{"hide"});
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(adapter.disconnects, 0);
}

// The first exitAnyway calls the VpnControl disconnect. A second press while isDisconnecting does
// not call it again.
TEST_F(WindowService, ExitAnywayDisconnectsAndQuitsOnceTheConnectionIsDown) {
    vpnState.setState(vpn::VpnState::connected);
    auto exit = service.requestExit();
    service.warningDialog().exitAnyway();
    EXPECT_TRUE(service.warningDialog().isDisconnecting());
    EXPECT_EQ(notifierDisconnects, 1);
    service.warningDialog().exitAnyway();
    EXPECT_EQ(notifierDisconnects, 1);
    // disconnecting still counts as active, so the dialog stays open. Only idle ends the wait, and
    // the adapter is never called because the state came down on its own.
    vpnState.setState(vpn::VpnState::disconnecting);
    EXPECT_TRUE(service.warningDialog().isOpen());
    vpnState.setState(vpn::VpnState::idle);
    test::wait(std::move(exit));
    EXPECT_FALSE(service.warningDialog().isOpen());
    EXPECT_EQ(adapter.disconnects, 0);
    EXPECT_EQ(exits, 1);
}

// notifierDisconnect never moves the state, so the exit waits until the service's give-up timer
// fires. It then calls the adapter's disconnect once itself before exiting. waitUntil polls
// because that timer can fire late.
TEST_F(WindowService, AHangingDisconnectGivesUpAfterFiveSecondsAndTheExitDisconnectsOnceMore) {
    vpnState.setState(vpn::VpnState::connected);
    auto exit = service.requestExit();
    service.warningDialog().exitAnyway();
    waitUntil([this] { return exits > 0; });
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(adapter.disconnects, 1);
}

// The log capture is created first so it catches the service's message. connecting counts as
// active, and with no screen the adapter disconnect runs and throws. The exit still happens once,
// and the first DesktopWindowService line carries the SEVERE prefix.
TEST_F(WindowService, AFailingDisconnectIsLoggedAndTheProcessStillEnds) {
    test::LogCapture log;
    window.screen = false;
    adapter.failDisconnect = true;
    vpnState.setState(vpn::VpnState::connecting);
    test::wait(service.requestExit());
    EXPECT_EQ(exits, 1);
    ASSERT_FALSE(log.lines("DesktopWindowService").isEmpty());
    EXPECT_TRUE(log.lines("DesktopWindowService").first().startsWith("SEVERE 断开 VPN 连接时出错: "));
}

// Menu labels are read in order, with a separator written as "-". show_window shows and focuses
// the window, and settings also navigates to /settings. An unknown id does nothing. exit goes
// through the service's quit path, which while idle shows, focuses and exits once.
TEST_F(WindowService, TrayMenuShowsOpensTheSettingsAndQuitsThroughTheWindowService) {
    SystemTrayService tray(service);
    test::wait(tray.init());
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_EQ(tray.trayIcon()->toolTip(), "TAVO");
    QStringList labels;
    for (QAction* action : tray.trayIcon()->contextMenu()->actions())
        labels.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(labels, (QStringList{"打开主界面", "设置", "-", "退出"}));

    test::wait(tray.onMenuItemClick("show_window"));
    EXPECT_EQ(window.calls, (QStringList{"show", "focus"}));
    window.calls.clear();
    test::wait(tray.onMenuItemClick("settings"));
    EXPECT_EQ(window.calls, (QStringList{"show", "focus", "navigate /settings"}));
    window.calls.clear();
    test::wait(tray.onMenuItemClick("unknown"));
    EXPECT_TRUE(window.calls.isEmpty());
    test::wait(tray.onMenuItemClick("exit"));
    EXPECT_EQ(window.calls, (QStringList{"show", "focus"}));
    EXPECT_EQ(exits, 1);
}

// The icon path names no resource, yet init still completes and the tooltip is set. The service
// logs exactly one line about it.
TEST_F(WindowService, AMissingTrayIconIsLoggedAndTheRestOfTheTrayStillComesUp) {
    test::LogCapture log;
    SystemTrayService tray(service, QStringLiteral(":/no/such/icon.png"));
    test::wait(tray.init());
    EXPECT_EQ(tray.trayIcon()->toolTip(), "TAVO");
    ASSERT_EQ(log.lines("SystemTrayService").size(), 1);
    EXPECT_TRUE(log.lines("SystemTrayService").first().startsWith("SEVERE 设置托盘图标失败: "));
}

} // namespace
} // namespace tavo
