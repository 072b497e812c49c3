#pragma once

#include "platform/host_channel.h"

#include <QString>

#include <memory>

namespace tavo::vpn {

// What a session owner needs from its surroundings.
struct OpenConnectSessionOptions {
    // The host's daemon channel; handed to every worker so that it can call the daemon itself.
    std::shared_ptr<HostChannel> daemonChannel;
    // The OpenConnect library, opened by the loader's usual search.
    QString libraryName = QStringLiteral("libopenconnect.so.5");
};

} // namespace tavo::vpn
