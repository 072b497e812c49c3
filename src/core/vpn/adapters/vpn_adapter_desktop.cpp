/*
 * Puts the VpnAdapter interface over one OpenConnectSession. The session's state, statistics and
 * log signals are forwarded unchanged, and its error events are turned into exceptions. connect
 * and disconnect read the session's current state first, so that a start never collides with a run
 * that is already going. Any failure from starting the session reaches the caller as one
 * VpnException that carries its text.
 */
#include "core/vpn/adapters/vpn_adapter_desktop.h"

#include "core/vpn/data/platform/desktop/session/openconnect_session.h"
#include "core/vpn/mappers/vpn_error_mapper.h"
#include "shared/exceptions/failure_text.h"

namespace tavo::vpn {

VpnAdapterDesktop::VpnAdapterDesktop(std::unique_ptr<OpenConnectSession> session, QObject* parent)
    : VpnAdapter(parent), session_(std::move(session)) {
    QObject::connect(session_.get(), &OpenConnectSession::stateStream, this, &VpnAdapter::stateStream);
    QObject::connect(session_.get(), &OpenConnectSession::statisticsStream, this, &VpnAdapter::statisticsStream);
    QObject::connect(session_.get(), &OpenConnectSession::logStream, this, &VpnAdapter::logStream);
    QObject::connect(session_.get(), &OpenConnectSession::errorStream, this,
                     [this](const VpnErrorEvent& event) { Q_EMIT errorStream(VpnErrorMapper::toException(event)); });
}

VpnAdapterDesktop::~VpnAdapterDesktop() = default;

bool VpnAdapterDesktop::_isConnected() const {
    return session_->currentState() == VpnState::connected;
}

bool VpnAdapterDesktop::_isBusy() const {
    const VpnState state = session_->currentState();
    return state == VpnState::connecting || state == VpnState::disconnecting;
}

QCoro::Task<void> VpnAdapterDesktop::connect(VpnConfig config) {
    // A session that is connecting, disconnecting or connected is refused before anything is
    // started.
    if (_isConnected() || _isBusy())
        throw VpnException(QStringLiteral("CONNECTION_FAILED"), QStringLiteral("VPN已经在连接中或已连接"));
    // Any exception from start is caught, whatever its type, and rethrown below as a
    // CONNECTION_FAILED VpnException.
    std::exception_ptr failure;
    try {
        co_await session_->start(std::move(config));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw VpnException(QStringLiteral("CONNECTION_FAILED"), QStringLiteral("启动服务失败"), failureText(failure));
}

QCoro::Task<void> VpnAdapterDesktop::disconnect() {
    // A worker that has just been started has not reported a state yet, but is stopped all the same.
    if (_isConnected() || _isBusy() || session_->hasWorker())
        co_await session_->stop();
}

QCoro::Task<void> VpnAdapterDesktop::requestStats() {
    // Nothing is awaited here; the statistics arrive later through statisticsStream.
    session_->_sendStatsCommand();
    co_return;
}

bool VpnAdapterDesktop::checkSession() {
    return session_->checkSession();
}

QCoro::Task<std::optional<SessionInfo>> VpnAdapterDesktop::getSessionInfo() {
    // The desktop session offers no session info, so callers always get an empty result.
    co_return std::nullopt;
}

QCoro::Task<void> VpnAdapterDesktop::dispose() {
    // Any run is stopped before the session itself is disposed.
    co_await disconnect();
    co_await session_->dispose();
}

} // namespace tavo::vpn
