/*
 * Makes the Endpoints property's element and list types usable in QtDBus messages.
 */
#include "app/dbus/client_bus_types.h"

#include <QDBusMetaType>

namespace tavo {

void registerClientBusTypes() {
    qDBusRegisterMetaType<ClientBusEndpoint>();
    qDBusRegisterMetaType<ClientBusEndpoints>();
}

} // namespace tavo
