#pragma once

#include "app/dbus/client_bus_types.h"
#include "core/vpn/domain/entities/vpn_state.h"
#include "core/vpn/domain/entities/vpn_stats.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo {

class AccessEndpointsNotifier;
class AccountNotifier;
class AuthNotifier;
class AppToast;
class VpnNotifier;
struct ToastRequest;
namespace vpn {
class VpnAdapter;
}

// The running app on the session bus: the interface com.tavo.Client1 (com.tavo.Client1.xml) at
// /com/tavo/Client. Its properties read the same state holders as the screens, and its methods
// act through them, so the window, the tray and the activity log show what a caller did. Only
// the session's own user is answered.
class ClientBusService : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Inputs {
        AuthNotifier& auth;
        AccountNotifier& account;
        AccessEndpointsNotifier& endpoints;
        VpnNotifier& vpn;
        vpn::VpnAdapter& adapter;
        AppToast& toast;
        std::function<void()> showWindow;
        // The diagnostics archive (tar.gz); may throw.
        std::function<QCoro::Task<QByteArray>()> diagnostics;
    };

    explicit ClientBusService(Inputs inputs, QDBusConnection bus = QDBusConnection::sessionBus());
    ~ClientBusService() override;

    // Exports the object; false when there is no bus or the path is taken.
    bool registerOnBus();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // The properties' current values, by name.
    QVariantMap properties() const;
    // The window's word for a connection state.
    static QString stateText(vpn::VpnState state);

private:
    bool isOwnUser(const QDBusMessage& message);
    void startStateHolders();
    void publishChanges();
    void relayToast(const ToastRequest& request);
    void handleProperties(const QDBusMessage& message);

    QCoro::Task<void> connectCall(QDBusMessage message);
    QCoro::Task<void> disconnectCall(QDBusMessage message);
    QCoro::Task<void> refreshCall(QDBusMessage message);
    QCoro::Task<void> exportDiagnosticsCall(QDBusMessage message);
    QCoro::Task<void> waitForSettledState();

    Inputs in_;
    QDBusConnection bus_;
    bool registered_ = false;
    bool started_ = false;
    QVariantMap published_;
    vpn::VpnStats stats_;
    // Unique bus names already checked, and whether each is this session's user.
    QHash<QString, bool> callers_;
};

} // namespace tavo
