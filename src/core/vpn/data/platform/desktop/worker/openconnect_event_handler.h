#pragma once

#include "core/vpn/domain/entities/vpn_stats.h"

#include <QDateTime>
#include <QString>

#include <openconnect.h>

#include <functional>
#include <optional>

namespace tavo::vpn {

class OpenConnectBindings;

// The library's callbacks for one worker: fills the login form with the one-time credential,
// rejects every server certificate the library could not verify, turns the library's counters
// into VpnStats, and tells when the library has taken the session up again after a reconnect.
// Lives on the worker's thread and is called only there, synchronously inside the library calls
// the worker makes. The entry points are plain C functions that find their handler through a
// per-thread registration (the library is given no private data), so a handler is reachable only
// from the thread that created it, until dispose().
class OpenConnectEventHandler {
public:
    using StatsSink = std::function<void(const VpnStats&)>;
    using ReconnectedSink = std::function<void()>;
    using Clock = std::function<QDateTime()>;

    OpenConnectEventHandler(StatsSink statsSink, QString username, QString password,
                            Clock clock = &QDateTime::currentDateTime);
    ~OpenConnectEventHandler();
    OpenConnectEventHandler(const OpenConnectEventHandler&) = delete;
    OpenConnectEventHandler& operator=(const OpenConnectEventHandler&) = delete;

    void setBindings(OpenConnectBindings* bindings) { bindings_ = bindings; }
    void setReconnectedSink(ReconnectedSink sink) { reconnectedSink_ = std::move(sink); }

    openconnect_process_auth_form_vfn authFormCallback() const;
    openconnect_validate_peer_cert_vfn certCallback() const;
    openconnect_stats_vfn statsCallback() const;
    openconnect_reconnected_vfn reconnectedCallback() const;

    void markConnected();
    // Statistics stop; the entry points no longer reach this handler.
    void dispose();

    int _processAuthForm(oc_auth_form* form);
    int _validatePeerCert(const char* reason);
    void _onStatsCallback(const oc_stats* stats);
    void _onReconnected();

private:
    int fillOption(oc_form_opt* option, const QString& value);

    StatsSink statsSink_;
    ReconnectedSink reconnectedSink_;
    QString username_;
    QString password_;
    Clock clock_;
    OpenConnectBindings* bindings_ = nullptr;
    std::optional<QDateTime> connectedAt_;
    bool connected_ = false;
    bool disposed_ = false;
};

} // namespace tavo::vpn
