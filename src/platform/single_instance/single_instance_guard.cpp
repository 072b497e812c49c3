#include "platform/single_instance/single_instance_guard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tavo {

namespace {
const QString objectPath = QStringLiteral("/SingleInstance");
const QString interfaceName = QStringLiteral("com.tavo.SingleInstance");
} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString serviceName) : serviceName_(std::move(serviceName)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (!registered_)
        return;
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath);
    bus.unregisterService(serviceName_);
}

SingleInstanceGuard::Role SingleInstanceGuard::claim() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Role::first;
    // The object first, so a second start that sees the name always finds someone to answer.
    bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (bus.registerService(serviceName_)) {
        registered_ = true;
        return Role::first;
    }
    bus.unregisterObject(objectPath);
    QDBusMessage activate =
        QDBusMessage::createMethodCall(serviceName_, objectPath, interfaceName, QStringLiteral("ActivateWithToken"));
    activate << qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    QDBusMessage reply = bus.call(activate, QDBus::Block, 5000);
    // An instance of an older version knows only the call without a token.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        reply = bus.call(QDBusMessage::createMethodCall(serviceName_, objectPath, interfaceName, QStringLiteral("Activate")),
                         QDBus::Block, 5000);
    // The holder did not answer (hung or just going away): this start goes on and will meet the
    // box locks if the other one is still alive.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return Role::first;
    return Role::second;
}

void SingleInstanceGuard::ActivateWithToken(const QString& token) {
    Q_EMIT activationRequested(token);
}

void SingleInstanceGuard::Activate() {
    Q_EMIT activationRequested(QString());
}

} // namespace tavo
