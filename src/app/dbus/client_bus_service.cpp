/*
 * Serves the running app's control interface on the session bus as a virtual object. Properties
 * are answered from a snapshot of the auth, account, endpoint and VPN state holders, and
 * PropertiesChanged carries only the values that differ from the last snapshot. Toasts are relayed
 * as Notice signals, and the service runs Connect, Disconnect, Refresh, ExportDiagnostics and
 * ShowWindow. Each method call is first checked against the caller's user id. The long calls are
 * QCoro coroutines that reply when done and guard each resumption with a QPointer, so a service
 * destroyed meanwhile sends nothing.
 */
#include "app/dbus/client_bus_service.h"

#include "app/dbus/client_bus_interface_xml.h"
#include "core/auth/application/auth_notifier.h"
#include "core/logging/app_logger.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"
#include "features/access_endpoint/application/access_endpoints_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"
#include "features/account/application/account_notifier.h"
#include "shared/exceptions/error_message.h"
#include "shared/toast/app_toast.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tavo {

using vpn::VpnState;

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("ClientBus"));
}

// How many callers' users are remembered; a command line is a new caller each time.
constexpr qsizetype maxRememberedCallers = 64;
// How long a switch waits for the previous connection to end.
constexpr std::chrono::seconds switchLimit{30};

// Texts shared by several calls; each is sent as the message of a D-Bus error reply.
const QString notSignedInText = QStringLiteral("未登录");
const QString connectingText = QStringLiteral("正在连接中，请稍候...");
const QString noSelectionText = QStringLiteral("请先选择一个网络接入点");

// Appends a short name to clientbus::errorPrefix; for example, errorName("Failed") yields that
// prefix followed by Failed.
QString errorName(const char* name) {
    return clientbus::errorPrefix + QLatin1String(name);
}

// These are the states in which a connection attempt or a disconnect has ended;
// waitForSettledState waits for one of them.
bool isSettled(VpnState state) {
    return state == VpnState::idle || state == VpnState::error || state == VpnState::userCancelled ||
           state == VpnState::connected;
}

// attemptFailed codes that connectCall reports as DaemonNotReady instead of Failed.
bool isDaemonNotReady(const QString& code) {
    return code == QLatin1String("SERVICE_UNAVAILABLE") || code == QLatin1String("PERMISSION_DENIED") ||
           code == QLatin1String("DAEMON_UPDATED");
}

// error breaks out of the switch to the final return, so any value not matched above is also named
// "error".
QString toastKindName(ToastKind kind) {
    switch (kind) {
    case ToastKind::info:
        return QStringLiteral("info");
    case ToastKind::success:
        return QStringLiteral("success");
    case ToastKind::warning:
        return QStringLiteral("warning");
    case ToastKind::error:
        break;
    }
    return QStringLiteral("error");
}

// The id is tried first, then display name or label in list order. If two endpoints share a name,
// the earlier one wins.
std::optional<AccessEndpoint> findByIdOrName(const AccessEndpoints& list, const QString& wanted) {
    if (auto byId = list.find(wanted))
        return byId;
    for (const AccessEndpoint& endpoint : list.endpoints) {
        if (endpoint.displayName() == wanted || endpoint.label == wanted)
            return endpoint;
    }
    return std::nullopt;
}

// write may take fewer bytes than asked, so this loops on the remainder and retries on EINTR. A
// negative result or a zero-byte write returns false at once; empty data returns true without
// writing.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

// Each state holder's change republishes the properties. published_ is filled last, from the state
// at construction, so the first signal reports only what moved after that.
ClientBusService::ClientBusService(Inputs inputs, QDBusConnection bus) : in_(std::move(inputs)), bus_(std::move(bus)) {
    registerClientBusTypes();
    for (StateNotifierBase* holder : std::initializer_list<StateNotifierBase*>{&in_.auth, &in_.account, &in_.endpoints, &in_.vpn})
        connect(holder, &StateNotifierBase::stateChanged, this, &ClientBusService::publishChanges);
    // Signing in while a caller follows the app loads what it reads.
    connect(&in_.auth, &StateNotifierBase::stateChanged, this, &ClientBusService::startStateHolders);
    // Statistics arrive on their own stream, not as a state change, so they are stored first and
    // then published through the same diff.
    connect(&in_.adapter, &vpn::VpnAdapter::statisticsStream, this, [this](const vpn::VpnStats& stats) {
        stats_ = stats;
        publishChanges();
    });
    connect(&in_.toast, &AppToast::requested, this, &ClientBusService::relayToast);
    published_ = properties();
}

// Only an object this service actually registered is unregistered, so a path held by another
// object is left alone.
ClientBusService::~ClientBusService() {
    if (registered_)
        bus_.unregisterObject(clientbus::objectPath);
}

// Returns false without logging when the bus is not connected. SingleNode routes every call for
// exactly objectPath to handleMessage.
bool ClientBusService::registerOnBus() {
    if (!bus_.isConnected())
        return false;
    registered_ = bus_.registerVirtualObject(clientbus::objectPath, this, QDBusConnection::SingleNode);
    if (!registered_)
        logger().warn(QStringLiteral("The session bus object ") + clientbus::objectPath + QStringLiteral(" is taken"));
    return registered_;
}

QString ClientBusService::introspect(const QString&) const {
    return QString::fromUtf8(clientbus::interfaceXml);
}

// Maps the VPN states onto four texts. Idle, user-cancelled and error all fall through to "not
// connected".
QString ClientBusService::stateText(VpnState state) {
    switch (state) {
    case VpnState::connecting:
    case VpnState::authenticating:
    case VpnState::authenticated:
        return QStringLiteral("连接中");
    case VpnState::connected:
        return QStringLiteral("已连接");
    case VpnState::disconnecting:
        return QStringLiteral("断开中");
    case VpnState::idle:
    case VpnState::userCancelled:
    case VpnState::error:
        break;
    }
    return QStringLiteral("未连接");
}

// Always the same eight keys. When signed out, the account name, selection and endpoint list stay
// empty even if the holders still have data. An endpoint with no latency entry reports -1.
QVariantMap ClientBusService::properties() const {
    const bool signedIn = in_.auth.isSignedIn();
    QString accountName;
    QString selected;
    ClientBusEndpoints endpoints;
    if (signedIn) {
        if (const auto& account = in_.account.state().value(); account && *account)
            accountName = (*account)->username;
        if (const auto& list = in_.endpoints.state().value()) {
            selected = list->selectedEndpointId.value_or(QString());
            for (const AccessEndpoint& endpoint : list->endpoints)
                endpoints << ClientBusEndpoint{endpoint.endpointId, endpoint.displayName(), endpoint.fullAddress(),
                                               endpoint.locationDescription(),
                                               list->endpointLatencyMap.value(endpoint.endpointId, -1)};
        }
    }
    const VpnState state = in_.vpn.state();
    return {{QStringLiteral("SignedIn"), signedIn},
            {QStringLiteral("AccountName"), accountName},
            {QStringLiteral("State"), vpn::vpnStateName(state)},
            {QStringLiteral("StateText"), stateText(state)},
            {QStringLiteral("SelectedEndpoint"), selected},
            {QStringLiteral("Endpoints"), QVariant::fromValue(endpoints)},
            {QStringLiteral("BytesSent"), stats_.bytesSent},
            {QStringLiteral("BytesReceived"), stats_.bytesReceived}};
}

// The byte counters are zeroed outside connected, authenticated and disconnecting. For example,
// when the state turns idle, BytesSent drops to 0 in the same signal.
void ClientBusService::publishChanges() {
    // The counters belong to one session.
    const VpnState state = in_.vpn.state();
    if (state != VpnState::connected && state != VpnState::authenticated && state != VpnState::disconnecting)
        stats_ = {};
    const QVariantMap current = properties();
    QVariantMap changed;
    // Compares key by key with the last snapshot. published_ is replaced even when unregistered,
    // so a signal only ever carries changes since the previous call.
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (published_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    published_ = current;
    if (changed.isEmpty() || !registered_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(clientbus::objectPath, clientbus::propertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // Standard PropertiesChanged arguments: this interface's name, the changed map and an empty
    // list of invalidated names.
    signal << clientbus::interfaceName << changed << QStringList();
    bus_.send(signal);
}

void ClientBusService::relayToast(const ToastRequest& request) {
    if (!registered_)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(clientbus::objectPath, clientbus::interfaceName, QStringLiteral("Notice"));
    // A toast without a description is sent with an empty string, keeping the signal's three
    // string arguments.
    signal << toastKindName(request.kind) << request.title << request.description.value_or(QString());
    bus_.send(signal);
}

// started_ stays false until the first accepted call, so nothing is loaded until a caller asks.
// After that, both signing in and each later call reach start().
void ClientBusService::startStateHolders() {
    // The lists are loaded the first time a caller needs them, as a screen does.
    if (!started_ || !in_.auth.isSignedIn())
        return;
    in_.endpoints.start();
    in_.account.start();
}

// Decisions are cached per unique bus name. When 64 names are stored the cache is emptied before
// the new one is added. If the bus interface is missing or the uid reply is invalid, the caller
// counts as foreign and is refused.
bool ClientBusService::isOwnUser(const QDBusMessage& message) {
    const QString caller = message.service();
    if (const auto known = callers_.constFind(caller); known != callers_.cend())
        return *known;
    bool own = false;
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        const QDBusReply<uint> uid = daemon->serviceUid(caller);
        own = uid.isValid() && uid.value() == ::getuid();
    }
    if (callers_.size() >= maxRememberedCallers)
        callers_.clear();
    callers_.insert(caller, own);
    if (!own)
        logger().warn(QStringLiteral("Refused a session bus call from another user (") + caller + QLatin1Char(')'));
    return own;
}

bool ClientBusService::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    // Signals and replies return false, so other handlers on the connection still see them.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (!isOwnUser(message)) {
        bus_.send(message.createErrorReply(errorName("AccessDenied"), QStringLiteral("只有本会话的用户可以控制 TAVO")));
        return true;
    }
    // Set before dispatch, including for a plain property read, so a first status query starts
    // loading the lists.
    started_ = true;
    startStateHolders();

    const QString interface = message.interface();
    if (interface == clientbus::propertiesInterface) {
        handleProperties(message);
        return true;
    }
    if (interface.startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false; // introspection and ping: answered by QtDBus from introspect()
    // An empty interface is allowed, as D-Bus lets a call omit it; the member is then matched
    // against this interface.
    if (!interface.isEmpty() && interface != clientbus::interfaceName) {
        bus_.send(message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No such interface: ") + interface));
        return true;
    }
    const QString member = message.member();
    const QString signature = message.signature();
    // Dispatch matches both name and signature. Connect sent without its argument falls to
    // UnknownMethod as "No method Connect()". Each coroutine sends its own reply later; this
    // returns true right away.
    if (member == QLatin1String("Connect") && signature == QLatin1String("s"))
        connectCall(message);
    else if (member == QLatin1String("Disconnect") && signature.isEmpty())
        disconnectCall(message);
    else if (member == QLatin1String("Refresh") && signature.isEmpty())
        refreshCall(message);
    else if (member == QLatin1String("ExportDiagnostics") && signature == QLatin1String("h"))
        exportDiagnosticsCall(message);
    else if (member == QLatin1String("ShowWindow") && signature.isEmpty()) {
        // The reply is sent whether or not a window callback was given.
        if (in_.showWindow)
            in_.showWindow();
        bus_.send(message.createReply());
    } else
        bus_.send(message.createErrorReply(QDBusError::UnknownMethod,
                                           QStringLiteral("No method %1(%2)").arg(member, signature)));
    return true;
}

void ClientBusService::handleProperties(const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    const QString interface = arguments.value(0).toString();
    // An empty interface argument is treated as this interface.
    if (!interface.isEmpty() && interface != clientbus::interfaceName) {
        bus_.send(message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No such interface: ") + interface));
        return;
    }
    const QVariantMap current = properties();
    if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        // GetAll sends the map itself, while Get wraps the one value in QDBusVariant so it travels
        // as a variant.
        bus_.send(message.createReply(QVariant(current)));
        return;
    }
    if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        const QString name = arguments.value(1).toString();
        if (!current.contains(name)) {
            bus_.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No property ") + name));
            return;
        }
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(current.value(name)))));
        return;
    }
    if (member == QLatin1String("Set")) {
        bus_.send(message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("The properties are read-only")));
        return;
    }
    bus_.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No method ") + member));
}

// Order of steps: signed in, not already busy, await the endpoint list, resolve the target, switch
// away from another live endpoint, select, then connect while watching attemptFailed. After every
// co_await the alive check comes first, because the service may have been destroyed meanwhile.
QCoro::Task<void> ClientBusService::connectCall(QDBusMessage message) {
    QPointer<ClientBusService> alive(this);
    const QString wanted = message.arguments().value(0).toString().trimmed();
    auto fail = [&](const char* name, const QString& text) { bus_.send(message.createErrorReply(errorName(name), text)); };
    if (!in_.auth.isSignedIn()) {
        fail("NotSignedIn", notSignedInText);
        co_return;
    }
    // Disconnecting also counts as busy, so a new attempt never overlaps the end of the old one.
    if (isConnectionInProgress(in_.vpn.state()) || in_.vpn.state() == VpnState::disconnecting) {
        fail("AlreadyConnecting", connectingText);
        co_return;
    }
    AccessEndpoints list;
    try {
        list = co_await in_.endpoints.future();
    } catch (...) {
        if (alive)
            fail("Failed", resolveErrorMessage(std::current_exception()).description);
        co_return;
    }
    if (!alive)
        co_return;
    // The argument is trimmed, so a blank name means the selected endpoint. A name that matches
    // nothing is reported with the name as given.
    const std::optional<AccessEndpoint> target = wanted.isEmpty() ? list.selectedEndpoint() : findByIdOrName(list, wanted);
    if (!target) {
        if (wanted.isEmpty())
            fail("NoEndpointSelected", noSelectionText);
        else
            fail("UnknownEndpoint", QStringLiteral("未找到接入点：") + wanted);
        co_return;
    }
    logger().info(QStringLiteral("A session bus caller asked to connect to ") + target->endpointId);

    if (in_.vpn.state() == VpnState::connected) {
        // Connected to the selected endpoint already: this succeeds without doing anything.
        if (list.selectedEndpointId == target->endpointId) {
            bus_.send(message.createReply());
            co_return;
        }
        // Switching, as the window does after its confirmation: the old connection ends first.
        co_await in_.vpn.disconnect();
        if (!alive)
            co_return;
        // If no state change comes within switchLimit, the wait ends and the new connection is
        // tried anyway.
        co_await waitForSettledState();
        if (!alive)
            co_return;
    }
    in_.endpoints.selectEndpoint(*target);

    struct Failure {
        QString code;
        QString text;
    };
    // The lambda holds a copy of the shared pointer, so both see one result; only the last
    // attemptFailed during the attempt is kept, with the title used when the description is empty.
    auto failure = std::make_shared<std::optional<Failure>>();
    const QMetaObject::Connection watch =
        connect(&in_.vpn, &VpnNotifier::attemptFailed, this,
                [failure](const QString& code, const QString& title, const QString& description) {
                    *failure = Failure{code, description.isEmpty() ? title : description};
                });
    co_await in_.vpn.connect(target->endpointId);
    if (!alive)
        co_return;
    // The watch ends as soon as the connect returns, so later failures are not charged to this
    // call.
    disconnect(watch);
    if (*failure) {
        fail(isDaemonNotReady((*failure)->code) ? "DaemonNotReady" : "Failed", (*failure)->text);
        co_return;
    }
    bus_.send(message.createReply());
}

QCoro::Task<void> ClientBusService::waitForSettledState() {
    QPointer<ClientBusService> alive(this);
    // Each wait is bounded by switchLimit per state change, not in total, so a chain of
    // intermediate states can take longer.
    while (alive && !isSettled(in_.vpn.state())) {
        const auto changed =
            co_await qCoro(static_cast<StateNotifierBase*>(&in_.vpn), &StateNotifierBase::stateChanged, switchLimit);
        if (!changed)
            co_return;
    }
}

QCoro::Task<void> ClientBusService::disconnectCall(QDBusMessage message) {
    QPointer<ClientBusService> alive(this);
    const VpnState state = in_.vpn.state();
    // Nothing to end: no toast, no log entry.
    if (state == VpnState::idle || state == VpnState::error || state == VpnState::userCancelled) {
        bus_.send(message.createReply());
        co_return;
    }
    logger().info(QStringLiteral("A session bus caller asked to disconnect"));
    co_await in_.vpn.disconnect();
    if (alive)
        bus_.send(message.createReply());
}

QCoro::Task<void> ClientBusService::refreshCall(QDBusMessage message) {
    QPointer<ClientBusService> alive(this);
    if (!in_.auth.isSignedIn()) {
        bus_.send(message.createErrorReply(errorName("NotSignedIn"), notSignedInText));
        co_return;
    }
    // Statistics are requested only while connected; the reply waits for the endpoint refresh to
    // finish.
    if (in_.vpn.state() == VpnState::connected)
        in_.vpn.requestStats();
    co_await in_.endpoints.refreshEndpoints();
    if (alive)
        bus_.send(message.createReply());
}

QCoro::Task<void> ClientBusService::exportDiagnosticsCall(QDBusMessage message) {
    QPointer<ClientBusService> alive(this);
    const auto fd = qdbus_cast<QDBusUnixFileDescriptor>(message.arguments().value(0));
    // A missing diagnostics producer is reported the same way as a missing file descriptor.
    if (!fd.isValid() || !in_.diagnostics) {
        bus_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No file to write to")));
        co_return;
    }
    QByteArray archive;
    try {
        archive = co_await in_.diagnostics();
    } catch (...) {
        if (alive)
            bus_.send(message.createErrorReply(errorName("Failed"), resolveErrorMessage(std::current_exception()).description));
        co_return;
    }
    if (!alive)
        co_return;
    // The whole archive goes to the caller's descriptor. On failure, the message carries the text
    // for the errno left by write.
    if (!writeAll(fd.fileDescriptor(), archive)) {
        bus_.send(message.createErrorReply(errorName("Failed"), QStringLiteral("诊断信息写入失败：") +
                                                                    QString::fromLocal8Bit(std::strerror(errno))));
        co_return;
    }
    bus_.send(message.createReply());
}

} // namespace tavo
