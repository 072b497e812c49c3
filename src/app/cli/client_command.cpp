/*
 * Carries out one CLI request against the running app over the D-Bus session bus. run checks the
 * bus and the service name, then dispatches to one method per command. Those methods read the
 * app's properties with GetAll into properties_ and call the app's methods. For connect,
 * disconnect and an unsettled status they also follow the PropertiesChanged and Notice signals,
 * printing state lines as they arrive, and spin a local event loop until the state settles or
 * outcomeLimit expires. fail prints the error and stores its exit code in failure_, which the
 * boolean helpers leave for their caller to return.
 */
#include "app/cli/client_command.h"

#include "app/dbus/client_bus_types.h"
#include "app/diagnostics/diagnostics_report.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavo {

namespace {

const QString dbusErrorPrefix = QStringLiteral("org.freedesktop.DBus.Error.");

// These are the states in which nothing more is expected; any other value makes waitUntilSettled
// wait.
bool isSettled(const QString& state) {
    return state == QLatin1String("connected") || state == QLatin1String("idle") || state == QLatin1String("error") ||
           state == QLatin1String("userCancelled");
}

// The app's own error names are matched without their prefix, and the bus's standard ones in full;
// anything else is a plain failure. For example, the app prefix plus "NotSignedIn" gives
// notSignedIn, and "org.freedesktop.DBus.Error.ServiceUnknown" gives notRunning.
CliExit exitFor(const QString& errorName) {
    const QString name = errorName.startsWith(clientbus::errorPrefix) ? errorName.mid(clientbus::errorPrefix.size())
                                                                      : errorName;
    if (name == QLatin1String("NotSignedIn"))
        return CliExit::notSignedIn;
    if (name == QLatin1String("UnknownEndpoint") || name == QLatin1String("NoEndpointSelected"))
        return CliExit::unknownEndpoint;
    if (name == QLatin1String("DaemonNotReady"))
        return CliExit::daemonNotReady;
    // No app on the bus, or one that has not finished starting.
    if (errorName == dbusErrorPrefix + QLatin1String("ServiceUnknown") ||
        errorName == dbusErrorPrefix + QLatin1String("NameHasNoOwner") ||
        errorName == dbusErrorPrefix + QLatin1String("UnknownObject") ||
        errorName == dbusErrorPrefix + QLatin1String("UnknownMethod"))
        return CliExit::notRunning;
    return CliExit::failed;
}

ClientBusEndpoints endpointsOf(const QVariantMap& properties) {
    return qdbus_cast<ClientBusEndpoints>(properties.value(QStringLiteral("Endpoints")));
}

QJsonObject endpointJson(const ClientBusEndpoint& endpoint, bool selected) {
    return {{QStringLiteral("id"), endpoint.id},
            {QStringLiteral("name"), endpoint.name},
            {QStringLiteral("address"), endpoint.address},
            {QStringLiteral("location"), endpoint.location},
            {QStringLiteral("latencyMs"), endpoint.latencyMs < 0 ? QJsonValue() : QJsonValue(endpoint.latencyMs)},
            {QStringLiteral("selected"), selected}};
}

void print(std::FILE* stream, const QString& text) {
    // Flushes after each write, so lines appear promptly and in order across stdout and stderr
    // while the command is still waiting.
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

void printJson(std::FILE* stream, const QJsonValue& value) {
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    print(stream, QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

} // namespace

ClientCommand::ClientCommand(CliRequest request, std::FILE* out, std::FILE* err, QDBusConnection bus, QString service)
    : request_(std::move(request)), out_(out), err_(err), bus_(std::move(bus)), service_(std::move(service)) {
    // Registers the custom D-Bus types before any reply is demarshalled into them.
    registerClientBusTypes();
}

CliExit ClientCommand::run() {
    // Having no session bus at all also counts as not running, since the app cannot be reached.
    if (!bus_.isConnected())
        return fail(CliExit::notRunning, QStringLiteral("NoSessionBus"),
                    QStringLiteral("无法连接会话总线，TAVO 未运行：") + bus_.lastError().message());
    // Checks that the name is owned before any call, so an absent app ends with notRunning rather
    // than a bus error.
    if (!bus_.interface() || !bus_.interface()->isServiceRegistered(service_).value())
        return fail(CliExit::notRunning, QStringLiteral("NotRunning"), QStringLiteral("TAVO 未运行"));
    switch (request_.command) {
    case CliCommand::status:
        return status();
    case CliCommand::endpoints:
        return endpoints();
    case CliCommand::connect:
        return connectTo();
    case CliCommand::disconnect:
        return disconnectNow();
    case CliCommand::show:
        return show();
    case CliCommand::diagnose:
        break;
    }
    return diagnose();
}

QDBusMessage ClientCommand::call(const QString& method, const QVariantList& arguments, std::chrono::milliseconds timeout) {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, clientbus::objectPath, clientbus::interfaceName, method);
    message.setArguments(arguments);
    // QDBus::Block waits without running the event loop, so signals that arrive during the call
    // stay queued until catchUp processes them.
    return bus_.call(message, QDBus::Block, int(timeout.count()));
}

CliExit ClientCommand::fail(const QDBusMessage& reply) {
    const CliExit exit = exitFor(reply.errorName());
    // The bus's own words for an app that is going away or still starting.
    if (exit == CliExit::notRunning && !reply.errorName().startsWith(clientbus::errorPrefix))
        return fail(exit, QStringLiteral("NotRunning"), QStringLiteral("TAVO 未运行或尚未启动完成"));
    // App errors keep only the last segment of their name; for example, a name ending
    // ".UnknownEndpoint" is reported as UnknownEndpoint, with the app's message.
    return fail(exit, reply.errorName().section(QLatin1Char('.'), -1), reply.errorMessage());
}

CliExit ClientCommand::fail(CliExit exit, const QString& name, const QString& message) {
    // Recorded so that the bool-returning helpers can fail and let their caller return failure_.
    failure_ = exit;
    // With --json the error object also goes to stdout; the plain message always goes to stderr.
    if (request_.json)
        printJson(out_, QJsonObject{{QStringLiteral("error"), name}, {QStringLiteral("message"), message}});
    print(err_, QStringLiteral("tavo: ") + message + QLatin1Char('\n'));
    return exit;
}

bool ClientCommand::readProperties() {
    QDBusMessage getAll = QDBusMessage::createMethodCall(service_, clientbus::objectPath, clientbus::propertiesInterface,
                                                         QStringLiteral("GetAll"));
    getAll << clientbus::interfaceName;
    const QDBusMessage reply = bus_.call(getAll, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fail(reply);
        return false;
    }
    // GetAll replies with one a{sv} argument, which replaces properties_ entirely.
    properties_ = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    return true;
}

bool ClientCommand::loadEndpointsIfEmpty() {
    // Refreshes only when the app is signed in and its list is empty; in every other case there is
    // nothing to load, so true is returned.
    if (!properties_.value(QStringLiteral("SignedIn")).toBool() || !endpointsOf(properties_).isEmpty())
        return true;
    const QDBusMessage reply = call(QStringLiteral("Refresh"));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fail(reply);
        return false;
    }
    return readProperties();
}

void ClientCommand::follow() {
    // Called by status, connect and disconnect; the subscription is made at most once.
    if (following_)
        return;
    following_ = true;
    // Subscribed before the method call, so changes caused by that call are not missed; they queue
    // until events are processed.
    bus_.connect(service_, clientbus::objectPath, clientbus::propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    bus_.connect(service_, clientbus::objectPath, clientbus::interfaceName, QStringLiteral("Notice"), this,
                 SLOT(notice(QString, QString, QString)));
}

void ClientCommand::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface != clientbus::interfaceName)
        return;
    // Merges only the changed keys and keeps the rest from the last GetAll; the invalidated names
    // in the third argument are ignored.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        properties_.insert(it.key(), it.value());
    if (changed.contains(QStringLiteral("StateText")))
        printState();
    // loop_ is set only while waitUntilSettled runs, so a settled state ends that wait early.
    if (loop_ && isSettled(properties_.value(QStringLiteral("State")).toString()))
        loop_->quit();
}

void ClientCommand::notice(const QString& kind, const QString& title, const QString& description) {
    // The description is appended only when it adds something; when it is empty or equal to the
    // title, the title is printed alone.
    const QString text = description.isEmpty() || description == title ? title : title + QStringLiteral("：") + description;
    if (kind == QLatin1String("error"))
        lastError_ = text;
    if (!request_.json)
        print(kind == QLatin1String("error") ? err_ : out_, text + QLatin1Char('\n'));
}

void ClientCommand::printState() {
    const QString text = properties_.value(QStringLiteral("StateText")).toString();
    // A repeated StateText, for example when a GetAll follows signals that already printed it, is
    // not printed again.
    if (text == lastStateText_)
        return;
    lastStateText_ = text;
    if (!request_.json)
        print(out_, QStringLiteral("状态：") + text + QLatin1Char('\n'));
}

bool ClientCommand::catchUp() {
    // The changes and messages that arrived during the call first, in their order; then the
    // current values, which they have led up to.
    QCoreApplication::processEvents();
    if (!readProperties())
        return false;
    printState();
    return true;
}

bool ClientCommand::waitUntilSettled() {
    if (isSettled(properties_.value(QStringLiteral("State")).toString()))
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // outcomeLimit bounds the wait; on timeout the loop quits with the state still unsettled, and
    // false is returned.
    limit.start(outcomeLimit);
    // Published for propertiesChanged, which quits the loop on a settled state; it is reset after
    // exec so that later signals do not reach the local loop once it is gone.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    return isSettled(properties_.value(QStringLiteral("State")).toString());
}

void ClientCommand::printStatus() {
    const bool signedIn = properties_.value(QStringLiteral("SignedIn")).toBool();
    const QString selectedId = properties_.value(QStringLiteral("SelectedEndpoint")).toString();
    const ClientBusEndpoints endpoints = endpointsOf(properties_);
    std::optional<ClientBusEndpoint> selected;
    // The selected endpoint is found by id in the current list; when it is absent, no endpoint
    // line is printed and JSON gets null.
    for (const ClientBusEndpoint& endpoint : endpoints) {
        if (endpoint.id == selectedId)
            selected = endpoint;
    }
    const qint64 sent = properties_.value(QStringLiteral("BytesSent")).toLongLong();
    const qint64 received = properties_.value(QStringLiteral("BytesReceived")).toLongLong();
    if (request_.json) {
        printJson(out_, QJsonObject{{QStringLiteral("signedIn"), signedIn},
                                    {QStringLiteral("account"), properties_.value(QStringLiteral("AccountName")).toString()},
                                    {QStringLiteral("state"), properties_.value(QStringLiteral("State")).toString()},
                                    {QStringLiteral("stateText"), properties_.value(QStringLiteral("StateText")).toString()},
                                    {QStringLiteral("endpoint"), selected ? endpointJson(*selected, true) : QJsonValue()},
                                    {QStringLiteral("bytesSent"), sent},
                                    {QStringLiteral("bytesReceived"), received}});
        return;
    }
    if (!signedIn) {
        print(out_, QStringLiteral("账号：未登录\n"));
    } else {
        const QString account = properties_.value(QStringLiteral("AccountName")).toString();
        print(out_, QStringLiteral("账号：") + (account.isEmpty() ? QStringLiteral("已登录") : account) + QLatin1Char('\n'));
    }
    // Cleared so the state line is printed even if the same text was already printed while
    // following.
    lastStateText_.clear();
    printState();
    if (selected)
        print(out_, QStringLiteral("接入点：%1（%2）\n").arg(selected->name, selected->address));
    if (properties_.value(QStringLiteral("State")).toString() == QLatin1String("connected"))
        print(out_, QStringLiteral("流量：已发送 %1 字节，已接收 %2 字节\n").arg(sent).arg(received));
}

CliExit ClientCommand::status() {
    follow();
    if (!readProperties() || !loadEndpointsIfEmpty())
        return failure_;
    const bool settled = isSettled(properties_.value(QStringLiteral("State")).toString());
    // Text mode prints the current status at once and then follows the state lines until it
    // settles; JSON mode waits first and prints one object with the final values.
    if (!settled && !request_.json) {
        printStatus();
        // The result is not checked, so a timeout still ends with exit ok.
        waitUntilSettled();
        return CliExit::ok;
    }
    if (!settled)
        waitUntilSettled();
    printStatus();
    return CliExit::ok;
}

CliExit ClientCommand::endpoints() {
    if (!readProperties())
        return failure_;
    // endpoints refuses when the app is signed out, whereas status reports that state.
    if (!properties_.value(QStringLiteral("SignedIn")).toBool())
        return fail(CliExit::notSignedIn, QStringLiteral("NotSignedIn"), QStringLiteral("未登录"));
    if (!loadEndpointsIfEmpty())
        return failure_;
    const QString selectedId = properties_.value(QStringLiteral("SelectedEndpoint")).toString();
    const ClientBusEndpoints endpoints = endpointsOf(properties_);
    if (request_.json) {
        QJsonArray list;
        for (const ClientBusEndpoint& endpoint : endpoints)
            list.append(endpointJson(endpoint, endpoint.id == selectedId));
        printJson(out_, list);
        return CliExit::ok;
    }
    for (const ClientBusEndpoint& endpoint : endpoints) {
        const QString latency =
            endpoint.latencyMs < 0 ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(endpoint.latencyMs);
        print(out_, QStringLiteral("%1 %2\t%3\t%4\t%5\t%6\n")
                        .arg(endpoint.id == selectedId ? QStringLiteral("*") : QStringLiteral(" "), endpoint.name,
                             endpoint.address, endpoint.location, latency, endpoint.id));
    }
    return CliExit::ok;
}

CliExit ClientCommand::connectTo() {
    follow();
    // An empty endpoint asks the app for the selected one; the call waits up to outcomeLimit.
    const QDBusMessage reply = call(QStringLiteral("Connect"), {request_.endpoint}, outcomeLimit);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(reply);
    // catchUp first prints the changes queued during the blocking call, then reads the current
    // state.
    if (!catchUp())
        return failure_;
    if (!waitUntilSettled())
        return fail(CliExit::failed, QStringLiteral("Timeout"), QStringLiteral("连接超时"));
    if (properties_.value(QStringLiteral("State")).toString() != QLatin1String("connected"))
        return fail(CliExit::failed, QStringLiteral("Failed"), lastError_.isEmpty() ? QStringLiteral("连接失败") : lastError_);
    if (request_.json) {
        (void)loadEndpointsIfEmpty();
        printStatus();
    }
    return CliExit::ok;
}

CliExit ClientCommand::disconnectNow() {
    follow();
    const QDBusMessage reply = call(QStringLiteral("Disconnect"), {}, outcomeLimit);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(reply);
    if (!catchUp())
        return failure_;
    if (!waitUntilSettled())
        return fail(CliExit::failed, QStringLiteral("Timeout"), QStringLiteral("断开超时"));
    if (request_.json)
        printStatus();
    return CliExit::ok;
}

CliExit ClientCommand::show() {
    const QDBusMessage reply = call(QStringLiteral("ShowWindow"));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(reply);
    return CliExit::ok;
}

CliExit ClientCommand::diagnose() {
    const QString path = request_.output.isEmpty() ? DiagnosticsReport::suggestedFileName() : request_.output;
    // The client creates and truncates the file itself with mode 0600 and passes the descriptor to
    // the app.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(CliExit::failed, QStringLiteral("Failed"),
                    QStringLiteral("无法写入 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QDBusMessage reply =
        call(QStringLiteral("ExportDiagnostics"), {QVariant::fromValue(QDBusUnixFileDescriptor(fd))}, outcomeLimit);
    ::close(fd);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // A failed export removes the file, so no empty or partial report is left behind.
        QFile::remove(path);
        return fail(reply);
    }
    // The absolute path is printed, so even a relative -o name tells the user where the file is.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (request_.json)
        printJson(out_, QJsonObject{{QStringLiteral("file"), absolute}});
    else
        print(out_, QStringLiteral("诊断信息已保存到 ") + absolute + QLatin1Char('\n'));
    return CliExit::ok;
}

} // namespace tavo
