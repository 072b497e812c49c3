/*
 * Declares the desktop VpnAdapter, which owns its OpenConnectSession and forwards every call to
 * it. session() lends that session to callers for as long as the adapter lives.
 */
#pragma once

#include "core/vpn/domain/adapters/vpn_adapter.h"

#include <memory>

namespace tavo::vpn {

class OpenConnectSession;

// The desktop adapter: a thin guard around the session owner.
class VpnAdapterDesktop : public VpnAdapter {
    Q_OBJECT
public:
    explicit VpnAdapterDesktop(std::unique_ptr<OpenConnectSession> session, QObject* parent = nullptr);
    ~VpnAdapterDesktop() override;

    QCoro::Task<void> connect(VpnConfig config) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<void> requestStats() override;
    bool checkSession() override;
    QCoro::Task<std::optional<SessionInfo>> getSessionInfo() override;
    QCoro::Task<void> dispose() override;

    OpenConnectSession& session() const { return *session_; }

private:
    // Both helpers read the session's current state on each call; nothing is cached.
    bool _isConnected() const;
    bool _isBusy() const;

    std::unique_ptr<OpenConnectSession> session_;
};

} // namespace tavo::vpn
