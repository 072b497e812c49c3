/*
 * Turns each daemon operation into a method call on a HostChannel. Arguments go out as a
 * QVariantMap, and each answer is checked for its shape before it is used; failures are
 * PlatformExceptions. The channel comes from a thread-local slot set by ThreadChannelScope, or
 * else from the process-wide default set by setDefaultChannel, so work moved to another thread can
 * carry its caller's channel. Most methods block the calling thread. preflightDaemon and
 * openSystemSettingsLoginItems run their blocking part through runBlocking instead. Log records
 * made on any thread are written on the main thread.
 */
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"

#include "core/logging/app_logger.h"
#include "core/vpn/data/platform/desktop/daemon/blocking_call.h"
#include "platform/platform_exception.h"
#include "shared/exceptions/failure_text.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <mutex>

namespace tavo::vpn {

namespace {

// The manager is called from the worker's and pool threads too; the app's loggers live on the main
// thread, so records made elsewhere are handed over to it.
void log(const QString& message, tavo::LogLevel level) {
    // Message and level are copied so that the record can still be written on the main thread
    // after this call has returned.
    auto write = [message, level] {
        const AppLogger& logger = AppLogger::forName(QStringLiteral("TAVODaemonManager"));
        level == tavo::LogLevel::severe ? logger.error(message) : logger.info(message);
    };
    QCoreApplication* app = QCoreApplication::instance();
    // With no application there is no event loop to post to, so the record is written on the spot,
    // just as it is on the main thread.
    if (!app || QThread::currentThread() == app->thread())
        write();
    else
        QMetaObject::invokeMethod(app, write, Qt::QueuedConnection);
}

void logInfo(const QString& message) {
    log(message, tavo::LogLevel::info);
}
void logError(const QString& message) {
    log(message, tavo::LogLevel::severe);
}

// The default channel is shared by all threads and guarded by this mutex. A thread's own channel,
// when one is set, takes precedence over it.
std::mutex defaultChannelMutex;
std::shared_ptr<HostChannel> defaultChannel;
// Set only through ThreadChannelScope, which puts back the previous value when it ends, so scopes
// can nest.
thread_local std::shared_ptr<HostChannel> threadChannel;

// Returns a copy of the shared pointer, so the channel stays alive for the whole request even if
// the default is replaced in the meantime. It is null when neither channel is set.
std::shared_ptr<HostChannel> currentChannel() {
    if (threadChannel)
        return threadChannel;
    std::lock_guard lock(defaultChannelMutex);
    return defaultChannel;
}

// An absent value goes out as a null QVariant, not as an empty string.
QVariant optionalValue(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

// An exception without a message gives an empty string.
QString messageOf(const PlatformException& failure) {
    return failure.message.value_or(QString());
}

// The argument maps of the one-route methods; a batch carries a list of them under "routes".
QVariantMap addRouteArguments(const RouteArguments& route) {
    return {{QStringLiteral("destination"), route.destination},
            {QStringLiteral("netmask"), route.netmask},
            {QStringLiteral("gateway"), optionalValue(route.gateway)},
            {QStringLiteral("device"), optionalValue(route.device)}};
}

QVariantMap removeRouteArguments(const QString& destination, const QString& netmask) {
    return {{QStringLiteral("destination"), destination}, {QStringLiteral("netmask"), netmask}};
}

// IPv6 routes never send a gateway: the key is present, with a null value.
QVariantMap addIPv6RouteArguments(const IPv6RouteArguments& route) {
    return {{QStringLiteral("destination"), route.destination},
            {QStringLiteral("prefixLen"), qint64(route.prefixLen)},
            {QStringLiteral("gateway"), QVariant()},
            {QStringLiteral("device"), optionalValue(route.device)}};
}

QVariantMap removeIPv6RouteArguments(const QString& destination, int prefixLen) {
    return {{QStringLiteral("destination"), destination}, {QStringLiteral("prefixLen"), qint64(prefixLen)}};
}

} // namespace

// Prints every field of the exception. A missing message and null details both print as null, so a
// bare code X gives "PlatformException(code: X, message: null, details: null)".
QString platformFailureText(const PlatformException& failure) {
    return QStringLiteral("PlatformException(code: %1, message: %2, details: %3)")
        .arg(failure.code, failure.message.value_or(QStringLiteral("null")),
             failure.details.isNull() ? QStringLiteral("null") : failure.details.toString());
}

void TAVODaemonManager::setDefaultChannel(std::shared_ptr<HostChannel> channel) {
    std::lock_guard lock(defaultChannelMutex);
    defaultChannel = std::move(channel);
}

// Installs the channel for the current thread and keeps the one it replaces; the destructor puts
// that one back.
TAVODaemonManager::ThreadChannelScope::ThreadChannelScope(std::shared_ptr<HostChannel> channel)
    : previous_(std::exchange(threadChannel, std::move(channel))) {}

TAVODaemonManager::ThreadChannelScope::~ThreadChannelScope() {
    threadChannel = std::move(previous_);
}

// Every daemon request passes through here. With no channel for this thread and no default, it
// throws XPC_ERROR before anything is sent; any other failure comes from the channel itself.
QVariant TAVODaemonManager::call(const QString& method, const QVariantMap& arguments) {
    const std::shared_ptr<HostChannel> channel = currentChannel();
    if (!channel)
        throw PlatformException(QStringLiteral("XPC_ERROR"), QStringLiteral("守护进程通道不可用"));
    return channel->invokeMethod(method, arguments);
}

QCoro::Task<DaemonPreflightResult> TAVODaemonManager::preflightDaemon() {
    DaemonPreflightResult result;
    // The channel is read on the calling thread and handed to the blocking work, because the
    // thread-local slot is empty on the thread that runs it.
    const std::shared_ptr<HostChannel> channel = currentChannel();
    // The lambda is named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
    auto preflight = [&result, channel] {
        ThreadChannelScope scope(channel);
        result = preflightBlocking();
    };
    co_await runBlocking(std::move(preflight));
    // A daemon that is missing or refuses this program needs the installation help as much as a
    // user outside group tavo does.
    if (result.status == QLatin1String("requiresApproval") || result.status == QLatin1String("updated") ||
        result.status == QLatin1String("failed"))
        co_await openSystemSettingsLoginItems();
    co_return result;
}

// Never throws. A channel failure or any other exception becomes a result with status failed and
// the failure's text as its error.
DaemonPreflightResult TAVODaemonManager::preflightBlocking() {
    try {
        const QVariantMap answer = call(QStringLiteral("preflightDaemon")).toMap();
        DaemonPreflightResult result;
        // A missing or null status counts as failed. Any other value is kept just as the daemon
        // sent it, even one outside the known set.
        result.status = answer.contains(QStringLiteral("status")) && !answer.value(QStringLiteral("status")).isNull()
                            ? answer.value(QStringLiteral("status")).toString()
                            : QStringLiteral("failed");
        const QVariant error = answer.value(QStringLiteral("error"));
        if (!error.isNull())
            result.error = error.toString();
        logInfo(QStringLiteral("preflightDaemon: status=%1, error=%2")
                    .arg(result.status, result.error.value_or(QStringLiteral("null"))));
        return result;
    } catch (const PlatformException& failure) {
        logError(QStringLiteral("preflightDaemon 失败: ") + messageOf(failure));
        // A PlatformException contributes only its message, which is empty when it has none. Any
        // other exception is described through failureText.
        return {QStringLiteral("failed"), messageOf(failure)};
    } catch (...) {
        const QString text = failureText(std::current_exception());
        logError(QStringLiteral("preflightDaemon 异常: ") + text);
        return {QStringLiteral("failed"), text};
    }
}

// PlatformExceptions are logged in the blocking part and never reach the caller. Exceptions of any
// other type are rethrown to the awaiting coroutine by runBlocking.
QCoro::Task<void> TAVODaemonManager::openSystemSettingsLoginItems() {
    const std::shared_ptr<HostChannel> channel = currentChannel();
    // The lambda is named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
    auto open = [channel] {
        ThreadChannelScope scope(channel);
        openSystemSettingsLoginItemsBlocking();
    };
    co_await runBlocking(std::move(open));
}

void TAVODaemonManager::openSystemSettingsLoginItemsBlocking() {
    try {
        // The answer is ignored; only a failure matters here.
        call(QStringLiteral("openSystemSettingsLoginItems"));
    } catch (const PlatformException& failure) {
        logError(QStringLiteral("打开系统设置失败: ") + messageOf(failure));
    }
}

// Lets a caller take the channel before it moves work to another thread, where that work can
// install it with a ThreadChannelScope.
std::shared_ptr<HostChannel> TAVODaemonManager::channelOfThisThread() {
    return currentChannel();
}

int TAVODaemonManager::openDaemonWatch() {
    const QVariant fd = call(QStringLiteral("daemonOpenWatch")).toMap().value(QStringLiteral("fd"));
    // Only an integer counts as a descriptor. A missing key or any other type is rejected here,
    // where toLongLong would otherwise read it as descriptor 0.
    if (fd.typeId() != QMetaType::LongLong && fd.typeId() != QMetaType::Int)
        throw PlatformException(QStringLiteral("INVALID_RESPONSE"), QStringLiteral("daemonOpenWatch 返回无效数据"));
    return static_cast<int>(fd.toLongLong());
}

TunDevice TAVODaemonManager::createTunDevice() {
    const QVariant answer = call(QStringLiteral("daemonCreateTunDevice"), {{QStringLiteral("unit"), qint64(-1)}});
    const QVariantMap map = answer.toMap();
    const QVariant fd = map.value(QStringLiteral("fd"));
    const QVariant ifname = map.value(QStringLiteral("ifname"));
    const bool fdIsInteger = fd.typeId() == QMetaType::LongLong || fd.typeId() == QMetaType::Int;
    const bool ifnameIsText = ifname.typeId() == QMetaType::QString;
    // A negative number is no descriptor: the device did not arrive.
    if (!fdIsInteger || fd.toLongLong() < 0 || !ifnameIsText) {
        // A descriptor that came without a name is ours all the same: do not leak it.
        if (fdIsInteger && fd.toLongLong() >= 0)
            ::close(static_cast<int>(fd.toLongLong()));
        throw PlatformException(QStringLiteral("INVALID_RESPONSE"), QStringLiteral("createTunDevice 返回无效数据"));
    }
    // From here on the caller owns the descriptor and must close it.
    return {static_cast<int>(fd.toLongLong()), ifname.toString()};
}

void TAVODaemonManager::configureInterface(const QString& device, const QString& address, int mtu,
                                           const std::optional<QString>& netmask) {
    // netmask is null when absent, and pointToPoint is always sent as null.
    call(QStringLiteral("daemonConfigureInterface"), {{QStringLiteral("device"), device},
                                                      {QStringLiteral("address"), address},
                                                      {QStringLiteral("mtu"), qint64(mtu)},
                                                      {QStringLiteral("netmask"), optionalValue(netmask)},
                                                      {QStringLiteral("pointToPoint"), QVariant()}});
}

void TAVODaemonManager::configureIPv6Interface(const QString& device, const QString& address, int prefixLen, int mtu) {
    call(QStringLiteral("daemonConfigureIPv6Interface"), {{QStringLiteral("device"), device},
                                                          {QStringLiteral("address"), address},
                                                          {QStringLiteral("prefixLen"), qint64(prefixLen)},
                                                          {QStringLiteral("mtu"), qint64(mtu)}});
}

void TAVODaemonManager::teardown(const QString& device, const std::optional<QString>& address) {
    // address is sent as null when absent.
    call(QStringLiteral("daemonTeardown"),
         {{QStringLiteral("device"), device}, {QStringLiteral("address"), optionalValue(address)}});
}

void TAVODaemonManager::addRoute(const QString& destination, const QString& netmask,
                                 const std::optional<QString>& gateway, const std::optional<QString>& device) {
    // Sends the same argument map that addRoutes uses for each entry of a batch.
    call(QStringLiteral("daemonAddRoute"), addRouteArguments({destination, netmask, gateway, device}));
}

void TAVODaemonManager::removeRoute(const QString& destination, const QString& netmask) {
    call(QStringLiteral("daemonRemoveRoute"), removeRouteArguments(destination, netmask));
}

void TAVODaemonManager::addHostRoute(const QString& host, const QString& gateway) {
    call(QStringLiteral("daemonAddHostRoute"), {{QStringLiteral("host"), host}, {QStringLiteral("gateway"), gateway}});
}

void TAVODaemonManager::removeHostRoute(const QString& host) {
    call(QStringLiteral("daemonRemoveHostRoute"), {{QStringLiteral("host"), host}});
}

void TAVODaemonManager::setDefaultRoute(const QString& gateway, const QString& device) {
    call(QStringLiteral("daemonSetDefaultRoute"),
         {{QStringLiteral("gateway"), gateway}, {QStringLiteral("device"), device}});
}

void TAVODaemonManager::addIPv6Route(const QString& destination, int prefixLen, const std::optional<QString>& device) {
    call(QStringLiteral("daemonAddIPv6Route"), addIPv6RouteArguments({destination, prefixLen, device}));
}

void TAVODaemonManager::removeIPv6Route(const QString& destination, int prefixLen) {
    call(QStringLiteral("daemonRemoveIPv6Route"), removeIPv6RouteArguments(destination, prefixLen));
}

// Returns one outcome per route, in request order: a default entry for a route that succeeded
// (null in the answer) and a PlatformException for one that failed. For example, [null, {code: E},
// null] gives success, failure, success. An empty request sends nothing at all.
RouteOutcomes TAVODaemonManager::callBatch(const QString& method, const QVariantList& routes) {
    if (routes.isEmpty())
        return {};
    const QVariant answer = call(method, {{QStringLiteral("routes"), routes}});
    const QVariantList outcomes = answer.toList();
    // The answer's own type is checked, not just the converted list, so a value that merely
    // converts to a list is still rejected. A length that differs from the request's is rejected
    // too, because outcomes could then not be matched to routes.
    if (answer.typeId() != QMetaType::QVariantList || outcomes.size() != routes.size())
        throw PlatformException(QStringLiteral("INVALID_RESPONSE"), method + QStringLiteral(" 返回无效数据"));
    RouteOutcomes result;
    result.reserve(static_cast<size_t>(outcomes.size()));
    for (const QVariant& outcome : outcomes) {
        if (outcome.isNull()) {
            result.emplace_back();
            continue;
        }
        const QVariantMap failure = outcome.toMap();
        const QVariant message = failure.value(QStringLiteral("message"));
        // A missing message stays absent. A missing code is read as text and gives an empty code.
        result.emplace_back(PlatformException(failure.value(QStringLiteral("code")).toString(),
                                              message.isNull() ? std::nullopt : std::optional(message.toString()),
                                              failure.value(QStringLiteral("details"))));
    }
    return result;
}

// Each batch method builds its entries with the same helper as its single-route method, so both
// send identical maps.
RouteOutcomes TAVODaemonManager::addRoutes(const std::vector<RouteArguments>& routes) {
    QVariantList list;
    for (const RouteArguments& route : routes)
        list << addRouteArguments(route);
    return callBatch(QStringLiteral("daemonAddRoutes"), list);
}

RouteOutcomes TAVODaemonManager::removeRoutes(const QList<QPair<QString, QString>>& routes) {
    QVariantList list;
    for (const auto& [destination, netmask] : routes)
        list << removeRouteArguments(destination, netmask);
    return callBatch(QStringLiteral("daemonRemoveRoutes"), list);
}

RouteOutcomes TAVODaemonManager::addIPv6Routes(const std::vector<IPv6RouteArguments>& routes) {
    QVariantList list;
    for (const IPv6RouteArguments& route : routes)
        list << addIPv6RouteArguments(route);
    return callBatch(QStringLiteral("daemonAddIPv6Routes"), list);
}

RouteOutcomes TAVODaemonManager::removeIPv6Routes(const QList<QPair<QString, int>>& routes) {
    QVariantList list;
    for (const auto& [destination, prefixLen] : routes)
        list << removeIPv6RouteArguments(destination, prefixLen);
    return callBatch(QStringLiteral("daemonRemoveIPv6Routes"), list);
}

DefaultGateway TAVODaemonManager::getDefaultGateway() {
    const QVariantMap answer = call(QStringLiteral("daemonGetDefaultGateway")).toMap();
    const QVariant gateway = answer.value(QStringLiteral("gateway"));
    const QVariant device = answer.value(QStringLiteral("device"));
    // Both gateway and device must be present and non-null. The device comes first in the returned
    // value.
    if (gateway.isNull() || device.isNull())
        throw PlatformException(QStringLiteral("INVALID_RESPONSE"), QStringLiteral("getDefaultGateway 返回无效数据"));
    return {device.toString(), gateway.toString()};
}

QStringList TAVODaemonManager::getDefaultDNSServers() {
    const QVariant answer = call(QStringLiteral("daemonGetDefaultDNSServers"));
    // A null answer gives an empty list rather than an error.
    if (answer.isNull())
        return {};
    return answer.toStringList();
}

void TAVODaemonManager::setDNS(const QString& device, const QStringList& servers, bool overridePrimary) {
    // Search domains and supplemental match domains are always sent empty.
    call(QStringLiteral("daemonSetDNS"), {{QStringLiteral("device"), device},
                                          {QStringLiteral("servers"), servers},
                                          {QStringLiteral("searchDomains"), QStringList()},
                                          {QStringLiteral("overridePrimary"), overridePrimary},
                                          {QStringLiteral("supplementalMatchDomains"), QStringList()}});
}

void TAVODaemonManager::setIPv4ServiceState(const QString& device, const QString& address) {
    // router is always sent as null.
    call(QStringLiteral("daemonSetIPv4ServiceState"), {{QStringLiteral("device"), device},
                                                       {QStringLiteral("address"), address},
                                                       {QStringLiteral("router"), QVariant()}});
}

void TAVODaemonManager::startNetworkMonitoring(const QString& vpnGateway, const QString& utunDevice,
                                               const QString& utunAddress, const QStringList& dnsServers,
                                               int networkMode) {
    // A PlatformException is logged and swallowed, so the caller gets no sign that monitoring did
    // not start. Exceptions of other types still propagate.
    try {
        call(QStringLiteral("startNetworkMonitoring"), {{QStringLiteral("vpnGateway"), vpnGateway},
                                                        {QStringLiteral("utunDevice"), utunDevice},
                                                        {QStringLiteral("utunAddress"), utunAddress},
                                                        {QStringLiteral("dnsServers"), dnsServers},
                                                        {QStringLiteral("networkMode"), qint64(networkMode)}});
        logInfo(QStringLiteral("网络路径监控已启动 (vpnGateway=%1, mode=%2)").arg(vpnGateway).arg(networkMode));
    } catch (const PlatformException& failure) {
        logError(QStringLiteral("启动网络路径监控失败: ") + messageOf(failure));
    }
}

void TAVODaemonManager::stopNetworkMonitoring() {
    // As with starting, a PlatformException is only logged, so stopping never fails for the caller
    // on that account.
    try {
        call(QStringLiteral("stopNetworkMonitoring"));
    } catch (const PlatformException& failure) {
        logError(QStringLiteral("停止网络路径监控失败: ") + messageOf(failure));
    }
}

} // namespace tavo::vpn
