/*
 * Keeps, as async state, the list of endpoints the user can reach, the selected endpoint and each
 * endpoint's measured TCP latency. build loads the list through runAction once a usable sign-in
 * exists, then asks the VPN notifier for a running session. didBuild then probes every endpoint.
 * refreshEndpoints reloads the list, keeps the selection if that endpoint is still listed, and
 * probes again. Probes share the probing_ set, so each endpoint has at most one probe running, and
 * each result is merged into the state as it is now, not as it was when the probe began.
 */
#include "features/access_endpoint/application/access_endpoints_notifier.h"

#include "core/auth/application/auth_notifier.h"
#include "core/logging/app_logger.h"
#include "core/utils/network_probe_utils.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/access_endpoint/domain/repositories/access_endpoint_repository.h"
#include "features/logs/application/activity_recorder.h"
#include "shared/exceptions/error_message.h"
#include "shared/exceptions/failure_text.h"

#include <QPointer>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("AccessEndpointsNotifier"));
}

} // namespace

AccessEndpointsNotifier::AccessEndpointsNotifier(StateContainer& container, AuthNotifier& auth,
                                                 AccessEndpointRepository& repository, VpnNotifier& vpn,
                                                 ActivitySink& activity, AppToast& toast, Probe probe)
    : AsyncNotifier(container, QStringLiteral("AccessEndpointsNotifier")), NotifierGuardMixin(activity, toast),
      auth_(auth), repository_(repository), vpn_(vpn), probe_(std::move(probe)) {
    watch(auth_);
}

AccessEndpointsNotifier::Probe AccessEndpointsNotifier::defaultProbe() {
    // The default probe measures TCP connect latency and gives up after the fixed
    // kProbeConnectTimeout.
    return [](QString host, qint64 port, const QObject* owner) {
        return probeTcpLatency(std::move(host), port, kProbeConnectTimeout, owner);
    };
}

QCoro::Task<AccessEndpoints> AccessEndpointsNotifier::build() {
    const std::optional<AuthInfo> auth = auth_.currentAuthInfo();
    // With no token, or with an untrusted trust level, the repository is never called: the user
    // gets a warning and the state gets an empty list.
    if (!auth || auth->accessToken.isEmpty() || auth->trustLevel == TrustLevel::untrusted) {
        showWarning(QStringLiteral("未登录，无法加载接入点列表"));
        co_return AccessEndpoints{};
    }
    // The notifier can be destroyed while the load is awaited. This guard keeps the coroutine from
    // reaching vpn_ through a dead object.
    QPointer<AccessEndpointsNotifier> alive(this);
    AccessEndpoints loaded = co_await _loadInitialData();
    if (!alive)
        co_return loaded;
    // Lets connection control take over a session that is already running.
    co_await vpn_.getSessionInfo();
    co_return loaded;
}

void AccessEndpointsNotifier::didBuild() {
    _probeAll();
}

QCoro::Task<AccessEndpoints> AccessEndpointsNotifier::_loadInitialData() {
    // runAction takes a callable that produces the task, so the repository call is wrapped in a
    // lambda.
    auto list = [this]() -> QCoro::Task<QList<AccessEndpoint>> {
        co_return co_await repository_.listAccessibleEndpoints();
    };
    try {
        QList<AccessEndpoint> endpoints = co_await runAction<QList<AccessEndpoint>>(
            list, QStringLiteral("加载接入点"),
            ActionOptions{.successMessage = QStringLiteral("接入点列表加载完成"), .successToast = Toast::suppress});
        co_return AccessEndpoints{.endpoints = std::move(endpoints)};
    } catch (...) {
        // Any failure becomes an AccessEndpoints holding only the resolved description in error.
        // Callers of _loadInitialData always get a value, never an exception.
        co_return AccessEndpoints{.error = resolveErrorMessage(std::current_exception()).description};
    }
}

QCoro::Task<void> AccessEndpointsNotifier::refreshEndpoints() {
    container().retryRequested();
    std::optional<QString> selected;
    // The selection is captured before the reload replaces the state, so it can be carried over
    // afterwards.
    if (const std::optional<AccessEndpoints> current = _current())
        selected = current->selectedEndpointId;
    // The loading state keeps the previous value, so the old list stays available while the reload
    // runs.
    setState(AsyncValue<AccessEndpoints>::loading(state().value()));

    QPointer<AccessEndpointsNotifier> alive(this);
    auto reload = [this, selected]() -> QCoro::Task<AccessEndpoints> {
        AccessEndpoints loaded = co_await _loadInitialData();
        // The old selection is restored only when the new list still holds that endpoint.
        // Otherwise the reloaded value is left without a selection.
        if (selected && loaded.find(*selected))
            loaded.selectedEndpointId = selected;
        co_return loaded;
    };
    co_await guardState(reload);
    // Probing again measures endpoints that are new in the list. It is skipped if the notifier was
    // destroyed during the reload.
    if (alive)
        _probeAll();
}

// Starts one probe per endpoint without awaiting any of them, so they run at the same time.
// Endpoints that already have a probe running return at once.
void AccessEndpointsNotifier::_probeAll() {
    const std::optional<AccessEndpoints> current = _current();
    if (!current)
        return;
    for (const AccessEndpoint& endpoint : current->endpoints)
        probeLatencyForEndpoint(endpoint.endpointId);
}

void AccessEndpointsNotifier::selectEndpoint(const AccessEndpoint& endpoint) {
    const std::optional<AccessEndpoints> current = _current();
    if (!current)
        return;
    // copyWith changes only the selection; the list and the latencies stay as they are.
    setData(current->copyWith({.selectedEndpointId = endpoint.endpointId}));
    logger().debug(QStringLiteral("selectedEndpoint: ") + endpoint.toString());
    // Refreshes the latency of the newly chosen endpoint. If a probe for it is already running,
    // this call ends immediately.
    probeLatencyForEndpoint(endpoint.endpointId);
}

QCoro::Task<void> AccessEndpointsNotifier::probeLatencyForEndpoint(QString endpointId) {
    // This check enforces one probe per endpoint. Nothing happens when there is no data yet or
    // when the id already has a probe running.
    if (!_current() || probing_.contains(endpointId))
        co_return;
    // The id is marked before the first await, so a second call that arrives during the probe sees
    // the mark.
    probing_.insert(endpointId);
    const std::optional<AccessEndpoint> endpoint = findEndpointById(endpointId);
    if (!endpoint) {
        // An id not in the current list is unmarked at once, so a later call can probe it once the
        // list contains it.
        probing_.remove(endpointId);
        co_return;
    }
    QPointer<AccessEndpointsNotifier> alive(this);
    std::exception_ptr failure;
    try {
        const NetworkProbeResult result = co_await probe_(endpoint->endpointAddress, endpoint->endpointPort, this);
        // If the notifier was destroyed during the probe, nothing after this point may touch
        // members, probing_ included.
        if (!alive)
            co_return;
        // An unreachable result removes the entry instead of storing a value, so the map holds
        // only reachable endpoints. Example: reachable with responseTime 42 stores 42.
        const std::optional<qint64> latency =
            result.reachable ? std::optional<qint64>(result.responseTime) : std::nullopt;
        // The state is read again after the await, because another probe or a reload may have
        // changed it in the meantime. Merging into the copy taken earlier would drop those
        // changes.
        if (const std::optional<AccessEndpoints> current = _current()) {
            QMap<QString, qint64> latencies = current->endpointLatencyMap;
            if (latency)
                latencies.insert(endpointId, *latency);
            else
                latencies.remove(endpointId);
            setData(current->copyWith({.endpointLatencyMap = latencies}));
            logger().debug(QStringLiteral("endpointId: ") + endpointId + QStringLiteral(", latency: ") +
                           (latency ? QString::number(*latency) : QStringLiteral("null")));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // A failed probe is only logged and reported as a warning. The latency map keeps whatever
    // entry it had for this id.
    if (failure) {
        logger().error(QStringLiteral("Failed to probe latency for endpointId=") + endpointId, failureText(failure));
        activity().warning(QStringLiteral("测量 ") + endpoint->displayName() + QStringLiteral(" 延迟失败"));
    }
    // Reached after both success and failure, so the id can be probed again.
    probing_.remove(endpointId);
}

std::optional<AccessEndpoint> AccessEndpointsNotifier::findEndpointById(const QString& endpointId) const {
    const std::optional<AccessEndpoints> current = _current();
    if (!current)
        return std::nullopt;
    return current->find(endpointId);
}

std::optional<AccessEndpoints> AccessEndpointsNotifier::_current() const {
    // Returns nothing until the state holds data.
    if (!state().hasData())
        return std::nullopt;
    return state().value();
}

} // namespace tavo
