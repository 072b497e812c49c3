/*
 * Controls how the app quits. Closing the window only hides it. A terminate request from the
 * platform channel shows and focuses the window, then runs the exit flow. init must run before
 * either path works; it connects the close signal once, blocks closing and installs the channel
 * handler. dispose, also run on destruction, removes both. The exit flow runs at most once at a
 * time. When the VPN is active it asks the user to exit, minimize or cancel, with exit as the
 * answer when there is no screen. Leaving disconnects the VPN first, drops the close listener and
 * calls the exit callback.
 */
#include "core/desktop/desktop_window_service.h"

#include "core/desktop/desktop_window.h"
#include "core/logging/app_logger.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"
#include "platform/window/window_lifecycle_channel.h"
#include "shared/exceptions/failure_text.h"

namespace tavo {

namespace {
const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("DesktopWindowService"));
}
} // namespace

DesktopWindowService::DesktopWindowService(DesktopWindow& window, WindowLifecycleChannel& channel, VpnControl vpn,
                                           vpn::VpnAdapter& adapter, ProcessExit processExit)
    : window_(window), channel_(channel), vpn_(vpn), adapter_(adapter), processExit_(std::move(processExit)),
      warningDialog_(vpn) {}

DesktopWindowService::~DesktopWindowService() {
    dispose();
}

QCoro::Task<void> DesktopWindowService::init() {
    // Connects once; a second init call reuses the existing connection.
    if (!closeListener_)
        closeListener_ = connect(&window_, &DesktopWindow::closeRequested, this, &DesktopWindowService::onWindowClose);
    window_.setPreventClose(true);
    // The handler captures this; dispose clears it so the channel never calls into a destroyed
    // service.
    channel_.setMethodCallHandler([this](const QString& method) { return handleTerminateRequest(method); });
    co_return;
}

void DesktopWindowService::dispose() {
    disconnect(closeListener_);
    closeListener_ = {};
    channel_.setMethodCallHandler({});
}

void DesktopWindowService::onWindowClose() {
    window_.hide();
}

QCoro::Task<QVariant> DesktopWindowService::handleTerminateRequest(const QString& method) {
    // Any other method gets an empty reply and changes nothing.
    if (method != QLatin1String("onTerminateRequest"))
        co_return QVariant();
    window_.show();
    window_.focus();
    co_await requestExit();
    co_return QVariant();
}

QCoro::Task<void> DesktopWindowService::requestExit() {
    // A second request during an exit or an open warning dialog returns at once.
    if (exitInProgress_)
        co_return;
    exitInProgress_ = true;
    // The failure is held until the flag is reset, so a failed exit does not block later attempts.
    std::exception_ptr failure;
    try {
        if (isVpnActive())
            co_await handleVpnActiveWarning();
        else
            co_await exitApp();
    } catch (...) {
        failure = std::current_exception();
    }
    exitInProgress_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DesktopWindowService::handleVpnActiveWarning() {
    // Without a screen to ask on, the quit goes ahead.
    VpnWarningResult result = VpnWarningResult::exit;
    if (window_.hasScreen())
        result = co_await warningDialog_.exec();
    switch (result) {
    case VpnWarningResult::exit:
        co_await exitApp();
        break;
    case VpnWarningResult::minimize:
        window_.hide();
        break;
    case VpnWarningResult::cancel:
        break;
    }
}

QCoro::Task<void> DesktopWindowService::exitApp() {
    // A failed VPN disconnect is logged and the exit continues.
    if (isVpnActive()) {
        try {
            co_await adapter_.disconnect();
        } catch (...) {
            logger().error(QStringLiteral("断开 VPN 连接时出错: ") + failureText(std::current_exception()));
        }
    }
    // After this, window close requests no longer reach onWindowClose while the process shuts
    // down.
    disconnect(closeListener_);
    closeListener_ = {};
    co_await processExit_();
}

bool DesktopWindowService::isVpnActive() const {
    return tavo::isVpnActive(vpn_.notifier.state());
}

} // namespace tavo
