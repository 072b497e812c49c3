#pragma once

#include "core/vpn/domain/entities/session_info.h"
#include "core/vpn/domain/entities/vpn_config.h"
#include "core/vpn/domain/entities/vpn_log.h"
#include "core/vpn/domain/entities/vpn_state.h"
#include "core/vpn/domain/entities/vpn_stats.h"
#include "shared/exceptions/base_exception.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tavo::vpn {

// How the rest of the app starts, stops and observes a VPN session. The four streams are signals:
// every connected receiver gets the events emitted after it connected; nothing is replayed.
class VpnAdapter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The adapter's own connect/disconnect below would otherwise hide QObject's.
    using QObject::connect;
    using QObject::disconnect;

    // Completes once the worker has been started, not when the tunnel is up.
    virtual QCoro::Task<void> connect(VpnConfig config) = 0;
    // Ends the session or abandons a start; does nothing when there is nothing to stop.
    virtual QCoro::Task<void> disconnect() = 0;
    // Asks the engine to publish one VpnStats on statisticsStream soon.
    virtual QCoro::Task<void> requestStats() = 0;
    // After the machine wakes: the engine checks its session with the gateway at once instead of
    // waiting for dead-peer detection. While it checks the state is `connecting`; then `connected`
    // again, or the session ends with an error. False when no session is up to check.
    virtual bool checkSession() = 0;
    // A session already running when connection control starts; the desktop engine never has one.
    virtual QCoro::Task<std::optional<SessionInfo>> getSessionInfo() = 0;
    // Disconnects and releases everything; the adapter is not used afterwards.
    virtual QCoro::Task<void> dispose() = 0;

Q_SIGNALS:
    void stateStream(tavo::vpn::VpnState state);
    void statisticsStream(const tavo::vpn::VpnStats& stats);
    void errorStream(const tavo::VpnException& error);
    void logStream(const tavo::vpn::VpnLog& log);
};

} // namespace tavo::vpn
