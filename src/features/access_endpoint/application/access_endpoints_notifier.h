#pragma once

#include "core/state/async_notifier.h"
#include "features/access_endpoint/domain/entities/access_endpoints.h"
#include "shared/entities/network_probe_result.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <QSet>

#include <functional>
#include <optional>

namespace tavo {

class AccessEndpointRepository;
class AuthNotifier;
class VpnNotifier;

// The endpoints the signed-in user may reach, their measured latency and the user's selection.
// Built when first used and again whenever the sign-in changes; probes run side by side on the
// main loop, at most one per endpoint at a time.
class AccessEndpointsNotifier final : public AsyncNotifier<AccessEndpoints>, private NotifierGuardMixin {
    Q_OBJECT
public:
    // Measures one endpoint; ends at once when `owner` (the notifier) is destroyed.
    using Probe = std::function<QCoro::Task<NetworkProbeResult>(QString host, qint64 port, const QObject* owner)>;

    AccessEndpointsNotifier(StateContainer& container, AuthNotifier& auth, AccessEndpointRepository& repository,
                            VpnNotifier& vpn, ActivitySink& activity, AppToast& toast, Probe probe = defaultProbe());

    QCoro::Task<void> refreshEndpoints();
    void selectEndpoint(const AccessEndpoint& endpoint);
    QCoro::Task<void> probeLatencyForEndpoint(QString endpointId);
    std::optional<AccessEndpoint> findEndpointById(const QString& endpointId) const;

    // Endpoint ids whose probe is running now.
    const QSet<QString>& probesInProgress() const { return probing_; }

    static Probe defaultProbe();

protected:
    QCoro::Task<AccessEndpoints> build() override;
    void didBuild() override;

private:
    QCoro::Task<AccessEndpoints> _loadInitialData();
    void _probeAll();
    std::optional<AccessEndpoints> _current() const;

    AuthNotifier& auth_;
    AccessEndpointRepository& repository_;
    VpnNotifier& vpn_;
    Probe probe_;
    QSet<QString> probing_;
};

} // namespace tavo
