#pragma once

#include "core/vpn/domain/entities/session_info.h"
#include "core/vpn/domain/entities/vpn_error_event.h"
#include "core/vpn/domain/entities/vpn_state.h"
#include "core/vpn/domain/entities/vpn_stats.h"
#include "linux/unique_fd.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tavo::vpn {

enum class MessageType { state, stats, session, error, cmdFd, tunInfo };

// The write end of the library's command pipe as the owner receives it: the worker hands over a
// duplicate that the owner owns, so a command written after the library has closed its own ends
// fails with EPIPE instead of landing in whatever file reused the number. Closed with the last
// copy of the message when the owner never takes it.
struct CommandDescriptor {
    std::shared_ptr<daemon::UniqueFd> fd;
    int number() const { return fd ? fd->get() : -1; }
};

// "ifname" and, when present, "address" (which may map to nothing).
using TunInfo = QMap<QString, std::optional<QString>>;

// One message from the worker to the owner.
struct WorkerMessage {
    MessageType type = MessageType::state;
    std::variant<VpnState, VpnStats, SessionInfo, VpnErrorEvent, CommandDescriptor, TunInfo> payload;
};

} // namespace tavo::vpn
