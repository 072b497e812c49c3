/*
 * Turns host channel method calls into requests to tavo-daemon, and turns the daemon's replies
 * into QVariant answers or PlatformExceptions. invokeMethod answers the preflight, the
 * install-help URL and the watch connection itself, and sends the four batch route methods to
 * forwardBatch. Everything else goes to forward, which builds the request with requestFor and
 * shapes the reply with answerOf. Both forward and forwardBatch go through exchange, which holds
 * mutex_ while it uses the one kept connection client_. preflight and openWatch open connections
 * of their own and never touch client_ or the mutex.
 */
#include "platform/daemon/daemon_host_channel.h"

#include "platform/platform_exception.h"
#include "protocol/daemon_client.h"
#include "protocol/route_batches.h"

#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>

namespace tavo {

namespace {

using daemon::DaemonClient;
using daemon::DaemonClientError;
using daemon::DaemonReply;
using daemon::DaemonRequest;

// The code shared by every failure to reach or talk to the daemon, in exchange as well as in
// openWatch.
const QString kXpcError = QStringLiteral("XPC_ERROR");

// A missing key and an explicitly null value both give nullopt, so the request field stays unset
// instead of being set to an empty string.
std::optional<std::string> text(const QVariantMap& arguments, const char* key) {
    const QVariant value = arguments.value(QLatin1String(key));
    if (value.isNull())
        return std::nullopt;
    return value.toString().toStdString();
}

// Only absence or null gives nullopt; a present value that is not numeric converts to 0 and is
// sent as 0.
std::optional<qint64> integer(const QVariantMap& arguments, const char* key) {
    const QVariant value = arguments.value(QLatin1String(key));
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

// Sets an optional text field only when the argument is present (absent keys stay absent).
#define TAVO_SET_TEXT(message, arguments, key, setter)                                                                 \
    do {                                                                                                               \
        if (const auto value_ = text(arguments, key))                                                                  \
            (message)->setter(*value_);                                                                                \
    } while (false)

// Appends every item of a string-list argument in order; an absent key converts to an empty list,
// so nothing is added.
template <typename Repeated>
void setList(Repeated* repeated, const QVariantMap& arguments, const char* key) {
    for (const QString& item : arguments.value(QLatin1String(key)).toStringList())
        repeated->Add(item.toStdString());
}

// The request for one channel method; nothing when the method is not one of the daemon's.
std::optional<DaemonRequest> requestFor(const QString& method, const QVariantMap& a) {
    // Each branch selects one request kind through its mutable_ accessor and copies only the
    // arguments that are present; a method name that matches no branch gives nullopt.
    DaemonRequest request;
    if (method == QLatin1String("daemonCreateTunDevice")) {
        auto* r = request.mutable_create_tun_device();
        // The 64-bit argument is narrowed to the field's 32-bit type; without "unit" the daemon
        // gets no preferred unit at all.
        if (const auto unit = integer(a, "unit"))
            r->set_preferred_unit(static_cast<int32_t>(*unit));
    } else if (method == QLatin1String("daemonConfigureInterface")) {
        auto* r = request.mutable_configure_interface();
        TAVO_SET_TEXT(r, a, "device", set_device);
        TAVO_SET_TEXT(r, a, "address", set_address);
        TAVO_SET_TEXT(r, a, "netmask", set_netmask);
        TAVO_SET_TEXT(r, a, "pointToPoint", set_point_to_point);
        if (const auto mtu = integer(a, "mtu"))
            r->set_mtu(static_cast<int32_t>(*mtu));
    } else if (method == QLatin1String("daemonConfigureIPv6Interface")) {
        auto* r = request.mutable_configure_ipv6_interface();
        TAVO_SET_TEXT(r, a, "device", set_device);
        TAVO_SET_TEXT(r, a, "address", set_address);
        if (const auto prefix = integer(a, "prefixLen"))
            r->set_prefix_len(static_cast<int32_t>(*prefix));
        if (const auto mtu = integer(a, "mtu"))
            r->set_mtu(static_cast<int32_t>(*mtu));
    } else if (method == QLatin1String("daemonTeardown")) {
        auto* r = request.mutable_teardown();
        TAVO_SET_TEXT(r, a, "device", set_device);
        TAVO_SET_TEXT(r, a, "address", set_address);
    } else if (method == QLatin1String("daemonAddRoute")) {
        auto* r = request.mutable_add_route();
        TAVO_SET_TEXT(r, a, "destination", set_destination);
        TAVO_SET_TEXT(r, a, "netmask", set_netmask);
        TAVO_SET_TEXT(r, a, "gateway", set_gateway);
        TAVO_SET_TEXT(r, a, "device", set_device);
    } else if (method == QLatin1String("daemonRemoveRoute")) {
        auto* r = request.mutable_remove_route();
        TAVO_SET_TEXT(r, a, "destination", set_destination);
        TAVO_SET_TEXT(r, a, "netmask", set_netmask);
    } else if (method == QLatin1String("daemonAddHostRoute")) {
        auto* r = request.mutable_add_host_route();
        TAVO_SET_TEXT(r, a, "host", set_host);
        TAVO_SET_TEXT(r, a, "gateway", set_gateway);
    } else if (method == QLatin1String("daemonRemoveHostRoute")) {
        auto* r = request.mutable_remove_host_route();
        TAVO_SET_TEXT(r, a, "host", set_host);
    } else if (method == QLatin1String("daemonGetDefaultGateway")) {
        // Calling the mutable accessor alone marks this request kind present with no fields;
        // without it the request would carry no kind.
        request.mutable_get_default_gateway();
    } else if (method == QLatin1String("daemonSetDefaultRoute")) {
        auto* r = request.mutable_set_default_route();
        TAVO_SET_TEXT(r, a, "gateway", set_gateway);
        TAVO_SET_TEXT(r, a, "device", set_device);
    } else if (method == QLatin1String("daemonAddIPv6Route")) {
        auto* r = request.mutable_add_ipv6_route();
        TAVO_SET_TEXT(r, a, "destination", set_destination);
        if (const auto prefix = integer(a, "prefixLen"))
            r->set_prefix_len(static_cast<int32_t>(*prefix));
        TAVO_SET_TEXT(r, a, "gateway", set_gateway);
        TAVO_SET_TEXT(r, a, "device", set_device);
    } else if (method == QLatin1String("daemonRemoveIPv6Route")) {
        auto* r = request.mutable_remove_ipv6_route();
        TAVO_SET_TEXT(r, a, "destination", set_destination);
        if (const auto prefix = integer(a, "prefixLen"))
            r->set_prefix_len(static_cast<int32_t>(*prefix));
    } else if (method == QLatin1String("daemonGetDefaultDNSServers")) {
        request.mutable_get_default_dns_servers();
    } else if (method == QLatin1String("daemonSetDNS")) {
        auto* r = request.mutable_set_dns();
        TAVO_SET_TEXT(r, a, "device", set_device);
        setList(r->mutable_servers(), a, "servers");
        setList(r->mutable_search_domains(), a, "searchDomains");
        // Checked for null first, so an absent "overridePrimary" leaves the field unset rather
        // than sending false.
        if (!a.value(QStringLiteral("overridePrimary")).isNull())
            r->set_override_primary(a.value(QStringLiteral("overridePrimary")).toBool());
        setList(r->mutable_supplemental_match_domains(), a, "supplementalMatchDomains");
    } else if (method == QLatin1String("daemonSetIPv6DNS")) {
        auto* r = request.mutable_set_ipv6_dns();
        TAVO_SET_TEXT(r, a, "device", set_device);
        setList(r->mutable_servers(), a, "servers");
        setList(r->mutable_search_domains(), a, "searchDomains");
    } else if (method == QLatin1String("daemonResetDNS")) {
        TAVO_SET_TEXT(request.mutable_reset_dns(), a, "device", set_device);
    } else if (method == QLatin1String("daemonSetIPv4ServiceState")) {
        auto* r = request.mutable_set_ipv4_service_state();
        TAVO_SET_TEXT(r, a, "device", set_device);
        TAVO_SET_TEXT(r, a, "address", set_address);
        TAVO_SET_TEXT(r, a, "router", set_router);
    } else if (method == QLatin1String("daemonResetIPv4ServiceState")) {
        TAVO_SET_TEXT(request.mutable_reset_ipv4_service_state(), a, "device", set_device);
    } else if (method == QLatin1String("daemonGetVersion")) {
        request.mutable_get_version();
    } else if (method == QLatin1String("startNetworkMonitoring")) {
        auto* r = request.mutable_start_network_monitoring();
        TAVO_SET_TEXT(r, a, "vpnGateway", set_vpn_gateway);
        TAVO_SET_TEXT(r, a, "utunDevice", set_utun_device);
        TAVO_SET_TEXT(r, a, "utunAddress", set_utun_address);
        setList(r->mutable_dns_servers(), a, "dnsServers");
        if (const auto mode = integer(a, "networkMode"))
            r->set_network_mode(*mode);
    } else if (method == QLatin1String("stopNetworkMonitoring")) {
        request.mutable_stop_network_monitoring();
    } else {
        // forward turns this into UNIMPLEMENTED; batchRequestFor never reaches it because its
        // method always comes from singleMethodOf.
        return std::nullopt;
    }
    return request;
}

QString fromStd(const std::string& value) {
    return QString::fromStdString(value);
}

// A batch method and the one-route method each of its routes is given as.
std::optional<QString> singleMethodOf(const QString& batchMethod) {
    // Built once on first use. A missing key gives an invalid QVariant, which isNull reports as
    // null, so "daemonAddRoutes" maps to "daemonAddRoute" while "daemonAddRoute" itself gives
    // nullopt and invokeMethod passes it on to forward.
    static const QVariantMap methods{
        {QStringLiteral("daemonAddRoutes"), QStringLiteral("daemonAddRoute")},
        {QStringLiteral("daemonRemoveRoutes"), QStringLiteral("daemonRemoveRoute")},
        {QStringLiteral("daemonAddIPv6Routes"), QStringLiteral("daemonAddIPv6Route")},
        {QStringLiteral("daemonRemoveIPv6Routes"), QStringLiteral("daemonRemoveIPv6Route")}};
    const QVariant single = methods.value(batchMethod);
    return single.isNull() ? std::nullopt : std::optional(single.toString());
}

// The batch request of a batch method: each route as its one-route request would carry it.
DaemonRequest batchRequestFor(const QString& single, const QVariantList& routes) {
    // Each route entry is converted with toMap, so an entry that is not a map becomes a request
    // whose fields are all unset.
    DaemonRequest batch;
    for (const QVariant& route : routes)
        daemon::addToRouteBatch(batch, *requestFor(single, route.toMap()));
    return batch;
}

// The daemon's message becomes the exception message, and its domain and numeric code go into
// details, the code widened to qint64 to fit the QVariant.
PlatformException daemonFailure(const QString& code, const daemon::DaemonError& error) {
    return PlatformException(code, fromStd(error.message()),
                             QVariantMap{{QStringLiteral("domain"), fromStd(error.domain())},
                                         {QStringLiteral("code"), qint64(error.code())}});
}

// A batch outcome as the channel answers it: null when done, else the failure as a map.
QVariant outcomeOf(const std::optional<PlatformException>& failure) {
    // Success is a null QVariant. A failure keeps a missing message as null rather than as an
    // empty string, so callers can tell the two apart.
    if (!failure)
        return {};
    return QVariantMap{{QStringLiteral("code"), failure->code},
                       {QStringLiteral("message"), failure->message ? QVariant(*failure->message) : QVariant()},
                       {QStringLiteral("details"), failure->details}};
}

// The answer of a successful reply, shaped as the daemon channel's callers expect.
QVariant answerOf(daemon::DaemonClientReply& reply) {
    const DaemonReply& r = reply.reply;
    // Shapes the answer by which result the daemon filled in; each kind has its own QVariant form.
    switch (r.result_case()) {
    case DaemonReply::kTunDevice: {
        QVariantMap answer{{QStringLiteral("ifname"), fromStd(r.tun_device().interface_name())}};
        // A reply whose descriptor did not arrive answers without "fd": the caller's check fails it.
        if (reply.fd)
            answer.insert(QStringLiteral("fd"), qint64(reply.fd.release()));
        return answer;
    }
    case DaemonReply::kDefaultGateway:
        return QVariantMap{{QStringLiteral("gateway"), fromStd(r.default_gateway().gateway())},
                           {QStringLiteral("device"), fromStd(r.default_gateway().interface_name())}};
    // A list of strings rather than a map: callers of the DNS query get the servers in the
    // daemon's order.
    case DaemonReply::kDnsServers: {
        QStringList servers;
        for (const std::string& server : r.dns_servers().servers())
            servers << fromStd(server);
        return servers;
    }
    case DaemonReply::kVersion:
        return QVariantMap{{QStringLiteral("version"), fromStd(r.version().version())},
                           {QStringLiteral("pid"), qint64(r.version().pid())}};
    // Route outcomes and a reply with no result both fall through to a null answer.
    case DaemonReply::kRouteOutcomes: // answered by forwardBatch
    case DaemonReply::RESULT_NOT_SET:
        break;
    }
    return {};
}

bool defaultOpenUrl(const QUrl& url) {
    // The result only says whether xdg-open could be started, not whether the URL was opened.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}

} // namespace

DaemonHostChannel::DaemonHostChannel(DaemonHostChannelOptions options) : options_(std::move(options)) {
    // An empty callback is replaced here so that invokeMethod can call openUrl without checking
    // it.
    if (!options_.openUrl)
        options_.openUrl = defaultOpenUrl;
}

DaemonHostChannel::~DaemonHostChannel() = default;

QString DaemonHostChannel::name() const {
    // TAVO_BUNDLE_ID is a string literal that is joined with "/daemon" at compile time.
    return QStringLiteral(TAVO_BUNDLE_ID "/daemon");
}

// The fixed names are checked first, then the batch table, and only then forward, which throws
// UNIMPLEMENTED for any name left over.
QVariant DaemonHostChannel::invokeMethod(const QString& method, const QVariantMap& arguments) {
    if (method == QLatin1String("preflightDaemon"))
        return preflight();
    if (method == QLatin1String("openSystemSettingsLoginItems")) {
        // A false return becomes OPEN_URL_FAILED with the URL in the message; success answers
        // null.
        if (!options_.openUrl(options_.installHelpUrl))
            throw PlatformException(QStringLiteral("OPEN_URL_FAILED"),
                                    QStringLiteral("无法打开安装说明: ") + options_.installHelpUrl.toString());
        return {};
    }
    if (method == QLatin1String("daemonOpenWatch"))
        return openWatch();
    if (const std::optional<QString> single = singleMethodOf(method))
        return forwardBatch(*single, arguments.value(QStringLiteral("routes")).toList());
    return forward(method, arguments);
}

// A connection of its own on which the daemon never sends anything: it becomes readable (end of
// file) exactly when the daemon goes away.
QVariant DaemonHostChannel::openWatch() {
    try {
        // A connection separate from client_, so it needs no lock and its descriptor can be handed
        // out without disturbing the shared one.
        DaemonClient client = DaemonClient::connect(options_.socketPath.toStdString());
        DaemonRequest request;
        request.mutable_get_version();
        // The content of the reply is ignored; only a failure to get one matters.
        client.call(request, options_.replyTimeout); // admitted: the daemon answers
        // The descriptor released from the client goes into the answer, and from then on it
        // belongs to the caller.
        return QVariantMap{{QStringLiteral("fd"), qint64(client.release())}};
    } catch (const DaemonClientError& failure) {
        // A failure to connect and a failed version call both end as XPC_ERROR.
        throw PlatformException(kXpcError, QStringLiteral("无法与守护进程通信: ") + QString::fromUtf8(failure.what()));
    }
}

// Never throws over daemon trouble: it always answers a map whose "status" is requiresApproval,
// failed, updated or ready.
QVariant DaemonHostChannel::preflight() {
    const std::string socketPath = options_.socketPath.toStdString();
    std::optional<DaemonClient> client;
    try {
        client.emplace(DaemonClient::connect(socketPath));
    } catch (const DaemonClientError& failure) {
        // A permission error on connect means the socket is there but this user may not use it, so
        // the answer asks for group membership instead of an install.
        if (failure.errnum() == EACCES || failure.errnum() == EPERM) {
            return QVariantMap{
                {QStringLiteral("status"), QStringLiteral("requiresApproval")},
                {QStringLiteral("error"),
                 QStringLiteral("当前用户无权连接守护进程（%1）：请执行 sudo usermod -aG tavo $USER 并重新登录")
                     .arg(options_.socketPath)}};
        }
        return QVariantMap{
            {QStringLiteral("status"), QStringLiteral("failed")},
            {QStringLiteral("error"),
             QStringLiteral("无法连接守护进程（%1: %2）：请安装 tavo 软件包并执行 sudo systemctl enable --now "
                            "tavo-daemon.socket")
                 .arg(options_.socketPath, QString::fromLocal8Bit(std::strerror(failure.errnum())))}};
    }

    DaemonRequest request;
    request.mutable_get_version();
    try {
        const daemon::DaemonClientReply reply = client->call(request, options_.replyTimeout);
        // A reply that carries an error, or one with no version, both count as failed; the reason
        // is the daemon's message when it sent one.
        if (reply.reply.has_error() || !reply.reply.has_version()) {
            const QString reason =
                reply.reply.has_error() ? fromStd(reply.reply.error().message()) : QStringLiteral("回复中没有版本");
            return QVariantMap{{QStringLiteral("status"), QStringLiteral("failed")},
                               {QStringLiteral("error"), QStringLiteral("守护进程未能回答版本查询: ") + reason}};
        }
        const QString version = fromStd(reply.reply.version().version());
        // An exact string comparison: for example "1.2.0" against "1.2" differs and answers
        // "updated".
        if (version != options_.expectedVersion) {
            return QVariantMap{
                {QStringLiteral("status"), QStringLiteral("updated")},
                {QStringLiteral("error"),
                 QStringLiteral("守护进程版本 %1 与应用需要的版本 %2 不一致").arg(version, options_.expectedVersion)}};
        }
        // "error" is present but null, so every status carries the same two keys.
        return QVariantMap{{QStringLiteral("status"), QStringLiteral("ready")}, {QStringLiteral("error"), QVariant()}};
    } catch (const DaemonClientError& failure) {
        // The daemon admits the installed app only: a copy or a build elsewhere is refused.
        return QVariantMap{
            {QStringLiteral("status"), QStringLiteral("failed")},
            {QStringLiteral("error"),
             QStringLiteral("守护进程拒绝了本程序的连接或没有应答（%1）：守护进程只接受 %2，请从该路径启动 tavo；"
                            "若仍失败，请执行 sudo systemctl restart tavo-daemon.socket，并用 journalctl -t %3 "
                            "查看原因")
                 .arg(QString::fromUtf8(failure.what()), QStringLiteral(TAVO_INSTALLED_APP_EXE),
                      QStringLiteral(TAVO_DAEMON_JOURNAL_ID))}};
    }
}

QVariant DaemonHostChannel::forward(const QString& method, const QVariantMap& arguments) {
    const std::optional<DaemonRequest> request = requestFor(method, arguments);
    // requestFor answers nullopt for any name outside its list, and that becomes UNIMPLEMENTED
    // here before anything is sent.
    if (!request)
        throw PlatformException(QStringLiteral("UNIMPLEMENTED"), QStringLiteral("未知的方法: ") + method);
    daemon::DaemonClientReply reply = exchange(*request);
    if (reply.reply.has_error()) {
        // Only the tunnel device method has a code of its own; every other daemon error is
        // DAEMON_ERROR.
        const QString code = method == QLatin1String("daemonCreateTunDevice") ? QStringLiteral("CREATE_TUN_FAILED")
                                                                              : QStringLiteral("DAEMON_ERROR");
        throw daemonFailure(code, reply.reply.error());
    }
    return answerOf(reply);
}

// The batch goes in as many requests as the packet limit asks for, and its outcomes come back as
// one list. When the daemon can no longer be asked half-way, the routes not yet sent fail with that
// failure, as their one-route calls would have, and those already answered keep their outcomes.
QVariant DaemonHostChannel::forwardBatch(const QString& single, const QVariantList& routes) {
    // The whole batch is built first and then split, so each chunk holds consecutive routes in the
    // caller's order.
    const DaemonRequest batch = batchRequestFor(single, routes);
    QVariantList outcomes;
    for (const DaemonRequest& request : daemon::splitRouteBatch(batch)) {
        // The count of routes in this chunk, used to check that the reply holds one outcome per
        // route sent.
        const int count = daemon::routeCountOf(request);
        std::optional<PlatformException> whole;
        daemon::DaemonClientReply reply;
        try {
            // exchange signals an unreachable daemon with a PlatformException, which is caught
            // below and treated like a failure of the whole chunk.
            reply = exchange(request);
            if (reply.reply.has_error())
                whole = daemonFailure(QStringLiteral("DAEMON_ERROR"), reply.reply.error());
            else if (reply.reply.route_outcomes().outcomes_size() != count)
                whole =
                    PlatformException(QStringLiteral("INVALID_RESPONSE"), QStringLiteral("守护进程的回复与请求不符"));
        } catch (const PlatformException& failure) {
            whole = failure;
        }
        if (whole) {
            // Fills every route not yet answered with the same failure. For example, 10 routes
            // split into chunks of 4, 4 and 2: if the second chunk fails, outcomes holds 4 entries
            // and 6 copies of the failure are added, so the answer has 10 entries.
            while (outcomes.size() < routes.size())
                outcomes << outcomeOf(whole);
            return outcomes;
        }
        // Outcomes are appended in reply order, which is matched by position to the routes of the
        // chunk.
        for (const daemon::RouteOutcome& outcome : reply.reply.route_outcomes().outcomes())
            outcomes << outcomeOf(outcome.has_error()
                                      ? std::optional(daemonFailure(QStringLiteral("DAEMON_ERROR"), outcome.error()))
                                      : std::nullopt);
    }
    return outcomes;
}

daemon::DaemonClientReply DaemonHostChannel::exchange(const DaemonRequest& request) {
    // Serialized before the lock is taken, which keeps the time the lock is held short.
    const std::string packet = request.SerializeAsString();

    // Held through the receive as well, so a reply is never read by a thread other than the one
    // that sent its request.
    std::lock_guard lock(mutex_);
    daemon::DaemonClientReply reply;
    try {
        // Recorded before connecting, so that a send failure on a connection just opened is thrown
        // at once instead of being retried.
        const bool reused = client_ != nullptr;
        if (!client_)
            client_ = std::make_unique<DaemonClient>(DaemonClient::connect(options_.socketPath.toStdString()));
        try {
            client_->sendRaw(packet.data(), packet.size());
        } catch (const DaemonClientError&) {
            // A kept connection the daemon has closed since (restarted by systemd): the request did
            // not leave, so it is sent once on a new connection.
            if (!reused)
                throw;
            client_ = std::make_unique<DaemonClient>(DaemonClient::connect(options_.socketPath.toStdString()));
            client_->sendRaw(packet.data(), packet.size());
        }
        // A failure while receiving is not retried: the request has already left, and sending it
        // again could apply it twice.
        reply = client_->receive(options_.replyTimeout);
    } catch (const DaemonClientError& failure) {
        // Dropping the connection makes the next exchange connect afresh instead of reusing a
        // broken socket.
        client_.reset();
        throw PlatformException(kXpcError, QStringLiteral("无法与守护进程通信: ") + QString::fromUtf8(failure.what()));
    }
    return reply;
}

} // namespace tavo
