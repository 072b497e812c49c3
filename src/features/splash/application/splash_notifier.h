#pragma once

#include "core/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

class AppSettingsNotifier;
class DesktopWindowService;
class LaunchAtStartupService;
class SystemTrayService;

// Start-up finished (true) or not. Created with the splash screen; it finishes the desktop
// start-up (window service, tray, launch at login) and then lets the router leave the splash.
// A failing desktop service is logged and the splash still ends.
class SplashNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    struct Services {
        AppSettingsNotifier& settings;
        DesktopWindowService& windowService;
        SystemTrayService& tray;
        LaunchAtStartupService& launchAtStartup;
        // Starts the automatic version check (not awaited).
        std::function<void()> triggerVersionCheck;
    };

    // Starts initialising right after construction returns, on the next turn of the event loop.
    SplashNotifier(StateContainer& container, Services services);

private:
    QCoro::Task<void> initialize();
    QCoro::Task<void> initDesktopServices();

    Services services_;
};

} // namespace tavo
