/*
 * Drives the user-facing VPN state from the user's connect and disconnect requests and from the
 * engine adapter's state, error and log signals. connect numbers each attempt, runs a daemon
 * preflight, fetches a one-time credential and the DTLS setting, then starts the engine. Every
 * await is followed by a liveness and attempt check, so a cancelled or superseded attempt stops.
 * Three flags decide which engine states reach the UI, and all three are cleared together. An
 * engine `connected` is first shown as `authenticated` and turns into `connected` when a
 * single-shot timer fires.
 */
#include "features/access_endpoint/application/vpn_notifier.h"

#include "core/logging/app_logger.h"
#include "core/logging/step_trace.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "features/access_endpoint/data/mappers/vpn_config_mapper.h"
#include "features/access_endpoint/data/mappers/vpn_log_mapper.h"
#include "features/access_endpoint/domain/repositories/access_endpoint_repository.h"
#include "features/logs/application/activity_recorder.h"
#include "features/settings/application/app_settings_notifier.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/error_message.h"
#include "shared/exceptions/failure_text.h"

#include <QPointer>

namespace tavo {

using vpn::VpnState;

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("VpnNotifier"));
}

// idle, userCancelled and error end a session: reaching one stops the pause timer and clears all
// flags.
bool isFinal(VpnState state) {
    return state == VpnState::idle || state == VpnState::userCancelled || state == VpnState::error;
}

// States the engine passes through on its way up; a disconnect under way outranks them.
bool isOnTheWayUp(VpnState state) {
    return state == VpnState::connecting || state == VpnState::authenticating || state == VpnState::authenticated ||
           state == VpnState::connected;
}

// Builds the exception the user sees when the preflight is not ready. The status picks the
// message, and the host's error text goes along as details.
VpnException notReady(const vpn::DaemonPreflightResult& result) {
    if (result.status == QLatin1String("updated"))
        return VpnException(QStringLiteral("DAEMON_UPDATED"), QStringLiteral("服务已更新，请重新连接"), result.error);
    if (result.status == QLatin1String("requiresApproval"))
        return VpnException(QStringLiteral("PERMISSION_DENIED"), QStringLiteral("服务未授权，请在系统设置中批准"),
                            result.error);
    // The host's error says what to do (install or enable the daemon, start the installed app):
    // the user reads it instead of a bare status word.
    const QString advice = result.error.value_or(QString()).trimmed();
    // When the error text is empty or only whitespace, the bare status word goes in parentheses
    // instead.
    const QString message = advice.isEmpty() ? QStringLiteral("服务不可用（") + result.status + QStringLiteral("）")
                                             : QStringLiteral("服务不可用：") + advice;
    return VpnException(QStringLiteral("SERVICE_UNAVAILABLE"), message, result.error);
}

} // namespace

VpnNotifier::VpnNotifier(StateContainer& container, vpn::VpnAdapter& adapter, AccessEndpointRepository& repository,
                         AppSettingsNotifier& settings, ActivityRecorder& activity, AppToast& toast,
                         Preflight preflight)
    : StateNotifier(container, QStringLiteral("VpnNotifier"), VpnState::idle), NotifierGuardMixin(activity, toast),
      adapter_(adapter), repository_(repository), settings_(settings), activityRecorder_(activity),
      preflight_(std::move(preflight)) {
    // Single-shot, so each engine `connected` starts exactly one pause.
    _connectedTimer.setSingleShot(true);
    // A coarse timer may fire 5 % (60 ms) late, as much as the engine takes to bring the tunnel up.
    _connectedTimer.setTimerType(Qt::PreciseTimer);
    _connectedTimer.setInterval(connectedDelay);
    QObject::connect(&_connectedTimer, &QTimer::timeout, this, [this] {
        // A disconnect or a failure during the pause has already replaced `authenticated`.
        if (state() != VpnState::authenticated)
            return;
        trace::step("pause-over");
        // Only now does the UI show connected. Clearing the flags lets a new connect or disconnect
        // through.
        setState(VpnState::connected);
        trace::step("connected");
        _clearFlags();
    });
    // The connection handles are kept so the destructor can cut these links itself, before the
    // members are destroyed.
    subscriptions_ << QObject::connect(&adapter_, &vpn::VpnAdapter::stateStream, this, &VpnNotifier::_handleVpnState)
                   << QObject::connect(&adapter_, &vpn::VpnAdapter::errorStream, this, &VpnNotifier::_handleVpnError)
                   << QObject::connect(&adapter_, &vpn::VpnAdapter::logStream, this, &VpnNotifier::_handleVpnLog);
}

VpnNotifier::~VpnNotifier() {
    _connectedTimer.stop();
    for (const QMetaObject::Connection& subscription : std::as_const(subscriptions_))
        QObject::disconnect(subscription);
}

VpnNotifier::Preflight VpnNotifier::defaultPreflight() {
    return [] { return vpn::TAVODaemonManager::preflightDaemon(); };
}

QCoro::Task<void> VpnNotifier::connect(QString endpointId) {
    // Only one attempt runs at a time; a repeated call while connecting is dropped without an
    // error.
    if (_isConnecting) {
        logger().debug(QStringLiteral("已有连接请求正在处理中，忽略本次请求"));
        co_return;
    }
    // Cleared so that this attempt's `connected` takes the normal path, with the authenticated
    // pause, rather than the takeover shortcut.
    needRestore_ = false;
    _isConnecting = true;
    // The number is passed into the action, so each later step can tell whether this attempt is
    // still the current one.
    const quint64 attempt = ++attempt_;
    attemptCancelled_ = false;
    setState(VpnState::connecting);
    trace::step("connecting");

    QPointer<VpnNotifier> alive(this);
    auto action = [this, endpointId, attempt]() -> QCoro::Task<void> { co_await _connectAction(endpointId, attempt); };
    std::exception_ptr failure;
    try {
        co_await runAction<void>(action, QStringLiteral("连接接入点"));
    } catch (...) {
        failure = std::current_exception();
    }
    const bool failed = failure != nullptr;
    // When the notifier is gone or the attempt was superseded or cancelled, the state is left to
    // whatever replaced it.
    if (!alive || !_isCurrentAttempt(attempt))
        co_return;
    if (failed)
        _announceFailure(failure);
    // Once the engine runs, the request stays "being processed" until the engine reports the
    // outcome, so a second connect meanwhile is ignored rather than refused by the engine.
    if (failed || !engineStarted_) {
        // Cleared here only when the engine never started. Otherwise the engine's final state
        // clears it through _clearFlags.
        _isConnecting = false;
        if (failed)
            setState(VpnState::idle);
    }
}

QCoro::Task<void> VpnNotifier::_connectAction(QString endpointId, quint64 attempt) {
    QPointer<VpnNotifier> alive(this);
    // Reset first, so a failure before the engine starts leaves it false when connect checks it.
    engineStarted_ = false;
    const vpn::DaemonPreflightResult preflight = co_await preflight_();
    if (!alive || !_isCurrentAttempt(attempt))
        co_return;
    trace::step("preflight");
    logger().debug(QStringLiteral("Daemon preflight: ") + preflight.toString());
    // The thrown exception is caught in connect, which announces it and returns the state to idle.
    if (!preflight.isReady())
        throw notReady(preflight);

    showInfo(QStringLiteral("申请连接凭证..."));
    const ConnectionTicket ticket = co_await repository_.issueOneTimeCredential(endpointId);
    trace::step("credential");
    if (!alive || !_isCurrentAttempt(attempt))
        co_return;
    vpn::VpnConfig config = toVpnConfig(ticket, endpointId);
    // The user's DTLS choice.
    const AppSettings settings = co_await settings_.future();
    if (!alive || !_isCurrentAttempt(attempt))
        co_return;
    // Example: dtlsEnabled false gives disableDtls true.
    config.disableDtls = !settings.dtlsEnabled;
    showInfo(QStringLiteral("连接凭证申请成功"));

    // Forgets the previous session's last engine state. disconnect reads this value to decide
    // whether the engine will report its own end.
    lastEngineState_.reset();
    trace::step("engine-start");
    co_await adapter_.connect(std::move(config));
    if (!alive)
        co_return;
    // Set even for a superseded attempt, because the engine is now running.
    engineStarted_ = true;
    // An attempt that was cancelled or superseded while the engine was starting stops the engine
    // it just started.
    if (!_isCurrentAttempt(attempt))
        co_await adapter_.disconnect();
}

QCoro::Task<void> VpnNotifier::disconnect() {
    // Cleared before the duplicate check, so even a repeated disconnect releases a pending
    // connect's guard.
    const bool attemptUnderWay = _isConnecting;
    _isConnecting = false;
    if (_isDisconnecting) {
        logger().debug(QStringLiteral("已有断开请求正在处理中，忽略本次调用"));
        co_return;
    }
    _isDisconnecting = true;
    // An attempt still asking the daemon or the backend stops at its next step; an engine that
    // has started is stopped by the adapter below.
    if (attemptUnderWay)
        attemptCancelled_ = true;
    setState(VpnState::disconnecting);
    showInfo(QStringLiteral("正在断开连接..."));

    QPointer<VpnNotifier> alive(this);
    auto stop = [this]() -> QCoro::Task<void> { co_await adapter_.disconnect(); };
    std::exception_ptr failure;
    try {
        co_await runAction<void>(stop, QStringLiteral("断开VPN"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // A failed stop ends in the error state with all flags cleared.
    if (failure) {
        _isDisconnecting = false;
        _handleError(QStringLiteral("Failed to disconnect VPN"), failure);
        co_return;
    }
    // A connected engine (also one checking its session after waking) ends through its state
    // stream; any other has been stopped by now, and may have had nothing left to report.
    if (lastEngineState_ != VpnState::connected && !_isCheckingAfterWake && state() == VpnState::disconnecting)
        _finishDisconnectWithoutEngine();
}

QCoro::Task<void> VpnNotifier::requestStats() {
    co_await adapter_.requestStats();
}

QCoro::Task<std::optional<vpn::SessionInfo>> VpnNotifier::getSessionInfo() {
    QPointer<VpnNotifier> alive(this);
    // A session that is already running is fed through the same path as a live engine `connected`.
    std::optional<vpn::SessionInfo> session = co_await adapter_.getSessionInfo();
    if (alive && session)
        _handleVpnState(VpnState::connected);
    co_return session;
}

void VpnNotifier::checkAfterWake() {
    const VpnState current = state();
    // Only a session that is up, or in its post-connect pause, is worth checking.
    if (current != VpnState::connected && current != VpnState::authenticated)
        return;
    // False means the engine has no session to check, so the state stays as it is.
    if (!adapter_.checkSession())
        return;
    logger().debug(QStringLiteral("系统已唤醒，检查会话"));
    _isCheckingAfterWake = true;
    // Stopping the pause keeps the timer from showing connected while the check runs; the check's
    // outcome decides instead.
    _connectedTimer.stop();
    showInfo(QStringLiteral("正在检测连接状态"));
    setState(VpnState::connecting);
}

void VpnNotifier::_handleVpnState(VpnState s) {
    logger().debug(QStringLiteral("vpnState=") + vpn::toString(s) + QStringLiteral(", needRestore=") +
                   (needRestore_ ? QStringLiteral("true") : QStringLiteral("false")));
    // Recorded before any filtering, so disconnect sees the engine's real last state even when the
    // UI never showed it.
    lastEngineState_ = s;
    // A taken-over session skips the notices and the authenticated pause and goes straight to
    // connected.
    if (needRestore_ && s == VpnState::connected) {
        needRestore_ = false;
        setState(VpnState::connected);
        _clearFlags();
        return;
    }
    needRestore_ = false;
    // While disconnecting, progress and connected states from the still-running engine are
    // dropped. For example, a late `connected` does not replace `disconnecting`.
    if (_isDisconnecting && isOnTheWayUp(s))
        return;
    if (_isCheckingAfterWake && _handleCheckAfterWake(s))
        return;

    switch (s) {
    case VpnState::userCancelled:
        showWarning(QStringLiteral("连接已取消"));
        break;
    case VpnState::authenticating:
        showInfo(QStringLiteral("正在认证..."));
        break;
    case VpnState::authenticated:
        showInfo(QStringLiteral("认证完成，正在建立隧道"));
        break;
    case VpnState::connecting:
        showInfo(QStringLiteral("正在连接..."));
        break;
    case VpnState::disconnecting:
        showInfo(QStringLiteral("正在断开连接..."));
        break;
    case VpnState::idle:
        showSuccess(QStringLiteral("已断开连接"), Toast::suppress);
        break;
    case VpnState::connected:
    case VpnState::error:
        break;
    }

    // Example: the engine reports connected at time t. The UI shows authenticated and the success
    // notice at once, then connected at t plus connectedDelay, unless a disconnect or an error has
    // replaced authenticated by then.
    if (s == VpnState::connected) {
        trace::step("engine-connected-received");
        _connectedTimer.stop();
        showSuccess(QStringLiteral("连接成功！您的连接已加密"));
        Q_EMIT connectionNotice(QStringLiteral("连接成功！您的连接已加密"), QString(), VpnNoticeKind::connected);
        setState(VpnState::authenticated);
        _connectedTimer.start();
        trace::step("authenticated");
        return;
    }
    // A final state cancels a pending pause; the flags are cleared only after the new state is
    // set.
    if (isFinal(s))
        _connectedTimer.stop();
    setState(s);
    if (isFinal(s))
        _clearFlags();
}

// Returns true when the wake check has handled the state. False lets the normal path show the end
// of the session.
bool VpnNotifier::_handleCheckAfterWake(VpnState s) {
    switch (s) {
    case VpnState::connecting:
        // The engine reconnecting: already told.
        return true;
    case VpnState::connected:
        // The gateway kept the session: the tunnel that was up before the sleep is up again.
        _isCheckingAfterWake = false;
        showInfo(QStringLiteral("连接状态正常"));
        setState(VpnState::connected);
        return true;
    default:
        // The session ends; the error event has told the user.
        _isCheckingAfterWake = false;
        return false;
    }
}

void VpnNotifier::_handleVpnError(const VpnException& error) {
    logger().error(QStringLiteral("[VPN Error] ") + error.code() + QLatin1Char(' ') + error.message() +
                   QStringLiteral(" - ") + error.details().value_or(QStringLiteral("null")));
    // The error is shown, emitted as a failed notice and as attemptFailed, and then the state
    // moves to error with all flags cleared.
    showError(std::make_exception_ptr(error), QStringLiteral("连接错误"));
    const ErrorMessage resolved = resolveErrorMessage(std::make_exception_ptr(error));
    Q_EMIT connectionNotice(resolved.title, resolved.description, VpnNoticeKind::failed);
    _announceFailure(std::make_exception_ptr(error));
    _handleError(error.message());
}

void VpnNotifier::_announceFailure(std::exception_ptr failure) {
    // A failure that is not a BaseException is announced with an empty code, but still gets a
    // resolved title and description.
    QString code;
    try {
        std::rethrow_exception(failure);
    } catch (const BaseException& error) {
        code = error.code();
    } catch (...) {
    }
    const ErrorMessage resolved = resolveErrorMessage(failure);
    Q_EMIT attemptFailed(code, resolved.title, resolved.description);
}

void VpnNotifier::_handleVpnLog(const vpn::VpnLog& line) {
    // Lines the mapper turns down produce no activity record.
    if (const std::optional<ActivityRecord> record = VpnLogMapper::toActivityRecord(line))
        activityRecorder_.add(*record);
}

void VpnNotifier::_handleError(const QString& message, std::exception_ptr failure) {
    if (failure)
        logger().error(message, failureText(failure));
    _connectedTimer.stop();
    _clearFlags();
    setState(VpnState::error);
}

// Used when the engine will not report idle itself. It gives the same suppressed success notice as
// an engine `idle`.
void VpnNotifier::_finishDisconnectWithoutEngine() {
    _connectedTimer.stop();
    showSuccess(QStringLiteral("已断开连接"), Toast::suppress);
    setState(VpnState::idle);
    _clearFlags();
}

// Resets all three gates together, so the next connect, disconnect or wake check starts fresh.
void VpnNotifier::_clearFlags() {
    _isCheckingAfterWake = false;
    _isConnecting = false;
    _isDisconnecting = false;
}

} // namespace tavo
