#pragma once

#include "core/state/state_notifier.h"
#include "core/vpn/data/platform/desktop/daemon/daemon_preflight_result.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"
#include "core/vpn/domain/entities/vpn_state.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <QTimer>

#include <functional>
#include <optional>

namespace tavo {

enum class VpnNoticeKind { connected, failed };

class AccessEndpointRepository;
class ActivityRecorder;
class AppSettingsNotifier;

// The connection's state as every screen shows it, and the connect / disconnect requests. A
// connect chains the daemon's readiness, a one-time credential from the backend and the user's
// DTLS setting into one engine start; the engine's state, error and progress streams then drive
// the state, the toasts and the activity log. `authenticated` is held 1.2 s before `connected`.
class VpnNotifier final : public StateNotifier<vpn::VpnState>, private NotifierGuardMixin {
    Q_OBJECT
public:
    using Preflight = std::function<QCoro::Task<vpn::DaemonPreflightResult>()>;
    static constexpr std::chrono::milliseconds connectedDelay{1200};

    VpnNotifier(StateContainer& container, vpn::VpnAdapter& adapter, AccessEndpointRepository& repository,
                AppSettingsNotifier& settings, ActivityRecorder& activity, AppToast& toast,
                Preflight preflight = defaultPreflight());
    ~VpnNotifier() override;

    // Never fail: the outcome is the state, a toast and the activity log.
    QCoro::Task<void> connect(QString endpointId);
    QCoro::Task<void> disconnect();
    QCoro::Task<void> requestStats();
    // A session that was already running; adopting it makes the state `connected` without messages.
    QCoro::Task<std::optional<vpn::SessionInfo>> getSessionInfo();

    // The machine has woken up. With the tunnel up, the engine checks its session with the gateway
    // at once; until the gateway answers, the state is `connecting` (never `connected` over a
    // tunnel that may carry nothing). A session the gateway kept is `connected` again without a
    // new connection's messages; one it lost ends with the error toast, and the user connects again.
    void checkAfterWake();

    bool isCheckingAfterWake() const { return _isCheckingAfterWake; }

    // The first engine state, when it is `connected`, is adopted silently.
    bool needRestore() const { return needRestore_; }

    static Preflight defaultPreflight();

Q_SIGNALS:
    // A change of the connection worth telling a user who is not looking at the window: the
    // tunnel came up, or the engine failed. Same title and description as the toast.
    void connectionNotice(const QString& title, const QString& description, tavo::VpnNoticeKind kind);
    // A connect request failed, before the engine started or in the engine: the failure's code
    // ("SERVICE_UNAVAILABLE", …) and the texts the error toast shows.
    void attemptFailed(const QString& code, const QString& title, const QString& description);

private:
    // Runs once per accepted connect; returns quietly when a disconnect stopped the attempt.
    QCoro::Task<void> _connectAction(QString endpointId, quint64 attempt);
    bool _isCurrentAttempt(quint64 attempt) const { return attempt == attempt_ && !attemptCancelled_; }
    void _handleVpnState(vpn::VpnState state);
    // True when the state was the outcome of a session check after waking, and fully handled.
    bool _handleCheckAfterWake(vpn::VpnState state);
    void _handleVpnError(const VpnException& error);
    void _handleVpnLog(const vpn::VpnLog& line);
    void _handleError(const QString& message, std::exception_ptr failure = nullptr);
    void _announceFailure(std::exception_ptr failure);
    void _finishDisconnectWithoutEngine();
    void _clearFlags();

    vpn::VpnAdapter& adapter_;
    AccessEndpointRepository& repository_;
    AppSettingsNotifier& settings_;
    // The engine's progress lines go to the activity log as records of their own.
    ActivityRecorder& activityRecorder_;
    Preflight preflight_;

    bool _isConnecting = false;
    bool _isDisconnecting = false;
    bool needRestore_ = true;
    // A session check after waking is under way.
    bool _isCheckingAfterWake = false;
    QTimer _connectedTimer;
    // Which connect request is the current one, and whether a disconnect stopped it.
    quint64 attempt_ = 0;
    bool attemptCancelled_ = false;
    // The current attempt reached the engine, and the last state the engine reported.
    bool engineStarted_ = false;
    std::optional<vpn::VpnState> lastEngineState_;
    QList<QMetaObject::Connection> subscriptions_;
};

} // namespace tavo
