#pragma once

#include "core/desktop/vpn_control.h"
#include "core/desktop/vpn_warning_result.h"

#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace tavo {

// The quit warning while a VPN connection is active: what the dialog shows and how it ends. The
// screen shows it while `open` is true and calls the three answers; "仍要退出" disconnects and
// the dialog ends with `exit` once the connection is idle or failed, or after five seconds.
class VpnActiveWarningDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool disconnecting READ isDisconnecting NOTIFY disconnectingChanged)
public:
    static constexpr std::chrono::seconds disconnectLimit{5};

    explicit VpnActiveWarningDialog(VpnControl vpn);

    bool isOpen() const { return open_; }
    bool isDisconnecting() const { return disconnecting_; }

    // Opens the dialog and waits for its answer.
    QCoro::Task<VpnWarningResult> exec();

    // "取消 (保持连接)".
    Q_INVOKABLE void keepConnection() { close(VpnWarningResult::cancel); }
    // "最小化到托盘".
    Q_INVOKABLE void minimizeToTray() { close(VpnWarningResult::minimize); }
    // "仍要退出": disconnects without waiting; the dialog ends when that is done.
    Q_INVOKABLE void exitAnyway();
    // Any other way of closing the dialog.
    Q_INVOKABLE void dismiss() { close(VpnWarningResult::cancel); }

Q_SIGNALS:
    void openChanged();
    void disconnectingChanged();
    void closed(tavo::VpnWarningResult result);

private:
    void close(VpnWarningResult result);
    void onVpnStateChanged();

    VpnControl vpn_;
    bool open_ = false;
    bool disconnecting_ = false;
    QTimer giveUp_;
};

} // namespace tavo
