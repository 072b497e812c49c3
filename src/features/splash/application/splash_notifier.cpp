/*
 * Runs the desktop start-up behind the splash screen. The constructor defers initialize() to the
 * event loop. initialize() fires the version check, awaits the desktop services in order, and then
 * sets the state to true.
 */
#include "features/splash/application/splash_notifier.h"

#include "core/desktop/desktop_window_service.h"
#include "core/desktop/launch_at_startup_service.h"
#include "core/desktop/system_tray_service.h"
#include "core/logging/app_logger.h"
#include "features/settings/application/app_settings_notifier.h"
#include "shared/exceptions/failure_text.h"

#include <QPointer>
#include <QTimer>

namespace tavo {

SplashNotifier::SplashNotifier(StateContainer& container, Services services)
    : StateNotifier(container, QStringLiteral("SplashNotifier"), false), services_(std::move(services)) {
    // Bound to this as context, so the call is dropped if the notifier is destroyed before the
    // loop turns.
    QTimer::singleShot(0, this, [this] { initialize(); });
}

QCoro::Task<void> SplashNotifier::initialize() {
    // The notifier may be destroyed while the coroutine is suspended, so the state is set only if
    // it still exists.
    QPointer<SplashNotifier> alive(this);
    if (services_.triggerVersionCheck)
        services_.triggerVersionCheck();
    co_await initDesktopServices();
    if (alive)
        setState(true);
}

QCoro::Task<void> SplashNotifier::initDesktopServices() {
    try {
        // The settings are awaited first because launch-at-startup needs autoStartOnBoot. An
        // exception at any step skips the later steps, and it is only logged.
        const AppSettings settings = co_await services_.settings.future();
        co_await services_.windowService.init();
        co_await services_.tray.init();
        co_await services_.launchAtStartup.init(settings.autoStartOnBoot);
    } catch (...) {
        AppLogger::forName(QStringLiteral("SplashNotifier"))
            .error(QStringLiteral("初始化桌面端服务失败: ") + failureText(std::current_exception()));
    }
}

} // namespace tavo
