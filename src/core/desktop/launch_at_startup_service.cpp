/*
 * Keeps the login-item registration in step with the stored setting through the host channel's
 * "setLoginItemEnabled" and "isLoginItemEnabled" methods. init asks isEnabled first and calls
 * setEnabled(true) only when the setting wants start-up and the host reports no registration, so a
 * setting of false never removes an existing registration.
 */
#include "core/desktop/launch_at_startup_service.h"

#include "core/logging/app_logger.h"
#include "platform/host_channel.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/stack_trace.h"

namespace tavo {

namespace {
const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("LaunchAtStartupService"));
}
} // namespace

QCoro::Task<void> LaunchAtStartupService::setEnabled(bool enabled) {
    // The host call is not awaited; an exception from it leaves the task before the log line, so
    // the entry is written only after the call returned.
    channel_.invokeMethod(QStringLiteral("setLoginItemEnabled"), {{QStringLiteral("enabled"), enabled}});
    logger().info(QStringLiteral("开机自启动已") + (enabled ? QStringLiteral("启用") : QStringLiteral("禁用")) +
                  QStringLiteral("（Linux）"));
    co_return;
}

QCoro::Task<bool> LaunchAtStartupService::isEnabled() {
    try {
        // Any exception from the host call is logged and turns into false.
        co_return channel_.invokeMethod(QStringLiteral("isLoginItemEnabled")).toBool();
    } catch (...) {
        logger().warn(QStringLiteral("检查开机自启动状态失败: ") + failureText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> LaunchAtStartupService::init(bool autoStartOnBoot) {
    try {
        // No co_await inside the condition: GCC 12 leaks the coroutine frame for that form.
        if (autoStartOnBoot) {
            const bool registered = co_await isEnabled();
            if (!registered) {
                co_await setEnabled(true);
                logger().info(QStringLiteral("开机自启动已启用（从设置恢复）"));
            }
        }
        logger().info(QStringLiteral("LaunchAtStartupService 初始化完成"));
    } catch (...) {
        // Errors from the check or the registration are logged with a stack trace and swallowed,
        // so start-up goes on without the registration.
        logger().error(QStringLiteral("初始化开机自启动服务失败"), failureText(std::current_exception()),
                       captureStackTrace());
    }
}

} // namespace tavo
