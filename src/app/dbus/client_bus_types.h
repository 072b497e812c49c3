#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tavo {

// The names under which the running app answers on the session bus (com.tavo.Client1.xml).
namespace clientbus {
inline const QString objectPath = QStringLiteral("/com/tavo/Client");
inline const QString interfaceName = QStringLiteral("com.tavo.Client1");
inline const QString errorPrefix = QStringLiteral("com.tavo.Client1.Error.");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace clientbus

// One element of the Endpoints property, "(ssssx)".
struct ClientBusEndpoint {
    QString id;
    QString name;
    QString address;
    QString location;
    qint64 latencyMs = -1; // -1: not measured or no answer

    bool operator==(const ClientBusEndpoint&) const = default;
};

using ClientBusEndpoints = QList<ClientBusEndpoint>;

inline QDBusArgument& operator<<(QDBusArgument& argument, const ClientBusEndpoint& endpoint) {
    argument.beginStructure();
    argument << endpoint.id << endpoint.name << endpoint.address << endpoint.location << endpoint.latencyMs;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, ClientBusEndpoint& endpoint) {
    argument.beginStructure();
    argument >> endpoint.id >> endpoint.name >> endpoint.address >> endpoint.location >> endpoint.latencyMs;
    argument.endStructure();
    return argument;
}

// Registers the types above with QtDBus; call before the first message that carries them.
void registerClientBusTypes();

} // namespace tavo

Q_DECLARE_METATYPE(tavo::ClientBusEndpoint)
