#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tavo {

class DesktopWindowService;

// The tray icon: the app's handle while its window is hidden. A left click shows the window; the
// menu opens the window, the settings, or quits through the window service.
class SystemTrayService : public QObject {
    Q_OBJECT
public:
    explicit SystemTrayService(DesktopWindowService& windowService, QString iconPath = defaultIconPath());
    ~SystemTrayService() override;

    static QString defaultIconPath() { return QStringLiteral(":/assets/icons/tray_icon.png"); }

    QCoro::Task<void> init();
    void dispose();

    // A menu choice by its key ("show_window", "settings", "exit"); other keys are ignored.
    QCoro::Task<void> onMenuItemClick(QString key);

    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

private:
    void setTrayIcon();
    void updateContextMenu();
    void showAndFocusWindow();
    void openSettings();
    QCoro::Task<void> exitApp();

    DesktopWindowService& windowService_;
    QString iconPath_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace tavo
