#pragma once

#include "core/desktop/vpn_active_warning_dialog.h"
#include "core/desktop/vpn_control.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo::vpn {
class VpnAdapter;
}

namespace tavo {

class DesktopWindow;
class WindowLifecycleChannel;

// The tray app's window and quit handling: closing the window only hides it; quitting (tray or
// the system's quit request) asks first while a VPN connection is up, takes the connection down
// and ends the process with exit code 0.
class DesktopWindowService : public QObject {
    Q_OBJECT
public:
    // Ends the process; the app passes a function that releases the container first.
    using ProcessExit = std::function<QCoro::Task<void>()>;

    DesktopWindowService(DesktopWindow& window, WindowLifecycleChannel& channel, VpnControl vpn,
                         vpn::VpnAdapter& adapter, ProcessExit processExit);
    ~DesktopWindowService() override;

    QCoro::Task<void> init();
    void dispose();

    // The one entry point for quitting (the window-lifecycle channel and the tray).
    QCoro::Task<void> requestExit();
    QCoro::Task<void> exitApp();

    VpnActiveWarningDialog& warningDialog() { return warningDialog_; }
    DesktopWindow& window() { return window_; }
    bool isExitInProgress() const { return exitInProgress_; }

private:
    void onWindowClose();
    QCoro::Task<QVariant> handleTerminateRequest(const QString& method);
    QCoro::Task<void> handleVpnActiveWarning();
    bool isVpnActive() const;

    DesktopWindow& window_;
    WindowLifecycleChannel& channel_;
    VpnControl vpn_;
    vpn::VpnAdapter& adapter_;
    ProcessExit processExit_;
    VpnActiveWarningDialog warningDialog_;
    QMetaObject::Connection closeListener_;
    bool exitInProgress_ = false;
};

} // namespace tavo
