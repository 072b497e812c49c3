#pragma once

#include "core/vpn/data/platform/desktop/daemon/daemon_preflight_result.h"
#include "platform/host_channel.h"
#include "platform/platform_exception.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavo::vpn {

struct TunDevice {
    int fd = -1; // owned by the caller
    QString ifname;
};

struct DefaultGateway {
    QString device;
    QString gateway;
};

// The arguments of addRoute and addIPv6Route, for one route of a batch.
struct RouteArguments {
    QString destination;
    QString netmask;
    std::optional<QString> gateway;
    std::optional<QString> device;
};

struct IPv6RouteArguments {
    QString destination;
    int prefixLen = 128;
    std::optional<QString> device;
};

// One entry per route of a batch, in its order: the failure its one-route call would have thrown,
// or nothing when the daemon made the change.
using RouteOutcomes = std::vector<std::optional<PlatformException>>;

// The app's only way to the privileged network daemon: every operation is one call on the host's
// daemon channel (method names and argument keys as the daemon channel defines them). Stateless;
// the blocking operations may be called from any thread — the worker calls them on its own thread,
// the owner through runBlocking. Failures are the channel's PlatformException unless stated.
class TAVODaemonManager {
public:
    // The channel used by threads that registered none (the app sets it once at start-up).
    static void setDefaultChannel(std::shared_ptr<HostChannel> channel);

    // Lets the current thread use `channel` until the scope ends (the worker's channel token).
    class ThreadChannelScope {
    public:
        explicit ThreadChannelScope(std::shared_ptr<HostChannel> channel);
        ~ThreadChannelScope();
        ThreadChannelScope(const ThreadChannelScope&) = delete;
        ThreadChannelScope& operator=(const ThreadChannelScope&) = delete;

    private:
        std::shared_ptr<HostChannel> previous_;
    };

    // The channel calls on this thread go to (for a helper thread that must use the same one).
    static std::shared_ptr<HostChannel> channelOfThisThread();

    // Never fails; opens the approval help when the status asks for it.
    static QCoro::Task<DaemonPreflightResult> preflightDaemon();
    static QCoro::Task<void> openSystemSettingsLoginItems();

    // Throws PlatformException "INVALID_RESPONSE" when the answer lacks "fd" or "ifname".
    static TunDevice createTunDevice();
    static void configureInterface(const QString& device, const QString& address, int mtu,
                                   const std::optional<QString>& netmask);
    static void configureIPv6Interface(const QString& device, const QString& address, int prefixLen, int mtu);
    static void teardown(const QString& device, const std::optional<QString>& address);

    static void addRoute(const QString& destination, const QString& netmask, const std::optional<QString>& gateway,
                         const std::optional<QString>& device);
    static void removeRoute(const QString& destination, const QString& netmask);
    static void addHostRoute(const QString& host, const QString& gateway);
    static void removeHostRoute(const QString& host);
    static void setDefaultRoute(const QString& gateway, const QString& device);
    static void addIPv6Route(const QString& destination, int prefixLen, const std::optional<QString>& device);
    static void removeIPv6Route(const QString& destination, int prefixLen);
    // Many routes in few requests, each route with its own outcome; throws only when the daemon could
    // not be asked at all (PlatformException) or answered without an outcome per route
    // ("INVALID_RESPONSE").
    static RouteOutcomes addRoutes(const std::vector<RouteArguments>& routes);
    static RouteOutcomes removeRoutes(const QList<QPair<QString, QString>>& routes);
    static RouteOutcomes addIPv6Routes(const std::vector<IPv6RouteArguments>& routes);
    static RouteOutcomes removeIPv6Routes(const QList<QPair<QString, int>>& routes);
    // Throws PlatformException "INVALID_RESPONSE" when "gateway" or "device" is missing.
    static DefaultGateway getDefaultGateway();

    static QStringList getDefaultDNSServers();
    static void setDNS(const QString& device, const QStringList& servers, bool overridePrimary);
    static void setIPv4ServiceState(const QString& device, const QString& address);
    // Host-channel failures are logged, not passed on.
    static void startNetworkMonitoring(const QString& vpnGateway, const QString& utunDevice, const QString& utunAddress,
                                       const QStringList& dnsServers, int networkMode);
    // Host-channel failures are logged, not passed on.
    static void stopNetworkMonitoring();

    // A connection to the daemon of the caller's own (the descriptor is the caller's) on which
    // nothing arrives: it turns readable when the daemon ends. Throws PlatformException.
    static int openDaemonWatch();

private:
    static QVariant call(const QString& method, const QVariantMap& arguments = {});
    static RouteOutcomes callBatch(const QString& method, const QVariantList& routes);
    static DaemonPreflightResult preflightBlocking();
    static void openSystemSettingsLoginItemsBlocking();
};

// "PlatformException(code: ..., message: ..., details: ...)", for log lines and error details.
QString platformFailureText(const PlatformException& failure);

} // namespace tavo::vpn
