/*
 * Builds the tray icon and its three-entry context menu and routes clicks to the window service. A
 * left click and "打开主界面" show and focus the window, "设置" also navigates to the settings route, and
 * "退出" shows the window before handing over to requestExit. dispose does nothing before init has
 * run and nothing on a second call; the destructor calls it too.
 */
#include "core/desktop/system_tray_service.h"

#include "core/desktop/desktop_window.h"
#include "core/desktop/desktop_window_service.h"
#include "core/logging/app_logger.h"

#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("SystemTrayService"));
}

} // namespace

SystemTrayService::SystemTrayService(DesktopWindowService& windowService, QString iconPath)
    : windowService_(windowService), iconPath_(std::move(iconPath)) {}

SystemTrayService::~SystemTrayService() {
    dispose();
}

QCoro::Task<void> SystemTrayService::init() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    setTrayIcon();
    tray_->setToolTip(QStringLiteral("TAVO"));
    updateContextMenu();
    // A left click (Trigger) shows the window; the context menu opens by itself on a right click.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showAndFocusWindow();
    });
    tray_->show();
    co_return;
}

void SystemTrayService::dispose() {
    if (!tray_)
        return;
    // Drops the activation connection to this object before the icon is hidden and destroyed.
    tray_->disconnect(this);
    tray_->hide();
    // The icon goes before the menu because setContextMenu gave it a raw pointer to menu_.
    tray_.reset();
    menu_.reset();
}

void SystemTrayService::setTrayIcon() {
    try {
        // A missing file is turned into an exception so both failures end in the one log entry;
        // the tray is still shown, only without an icon.
        if (!QFile::exists(iconPath_))
            throw std::runtime_error("icon not found: " + iconPath_.toStdString());
        tray_->setIcon(QIcon(iconPath_));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("设置托盘图标失败: ") + QString::fromUtf8(error.what()));
    }
}

void SystemTrayService::updateContextMenu() {
    // Each action's lambda captures its key by value, so onMenuItemClick receives the key rather
    // than the label text.
    menu_ = std::make_unique<QMenu>();
    const auto addEntry = [this](const QString& key, const QString& label) {
        QAction* action = menu_->addAction(label);
        connect(action, &QAction::triggered, this, [this, key] { onMenuItemClick(key); });
    };
    addEntry(QStringLiteral("show_window"), QStringLiteral("打开主界面"));
    addEntry(QStringLiteral("settings"), QStringLiteral("设置"));
    menu_->addSeparator();
    addEntry(QStringLiteral("exit"), QStringLiteral("退出"));
    tray_->setContextMenu(menu_.get());
}

QCoro::Task<void> SystemTrayService::onMenuItemClick(QString key) {
    if (key == QLatin1String("show_window"))
        showAndFocusWindow();
    else if (key == QLatin1String("settings"))
        openSettings();
    else if (key == QLatin1String("exit"))
        co_await exitApp();
}

void SystemTrayService::showAndFocusWindow() {
    windowService_.window().show();
    windowService_.window().focus();
}

void SystemTrayService::openSettings() {
    showAndFocusWindow();
    // Navigation happens only when the window reports a screen; otherwise the window is just shown
    // and focused.
    if (windowService_.window().hasScreen())
        windowService_.window().navigate(QStringLiteral("/settings"));
}

QCoro::Task<void> SystemTrayService::exitApp() {
    // The window is raised first so that the VPN warning, which the window's screen shows while it
    // is open, is visible when requestExit asks.
    showAndFocusWindow();
    co_await windowService_.requestExit();
}

} // namespace tavo
