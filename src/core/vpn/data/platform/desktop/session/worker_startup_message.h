#pragma once

#include "core/vpn/domain/entities/vpn_config.h"
#include "platform/host_channel.h"

#include <QString>

#include <memory>

namespace tavo::vpn {

class WorkerMailbox;

// Everything a worker gets from its owner; nothing else is shared between the two.
struct WorkerStartupMessage {
    std::shared_ptr<WorkerMailbox> sendPort;
    VpnConfig config;
    // Native address of the owner's progress listener, void(int level, char *message).
    quintptr progressCallbackAddress = 0;
    // The daemon channel, registered on the worker's thread so that it can call the daemon itself.
    std::shared_ptr<HostChannel> hostChannelToken;
    QString libraryName;
};

} // namespace tavo::vpn
