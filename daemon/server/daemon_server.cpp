/*
 * Accepts clients on the listening socket through the event loop, checks each peer's pid with the
 * admission rules, and keeps each admitted client as a DaemonConnection owned in a map keyed by
 * its own address. A connection's close handler erases it from that map, which destroys it.
 */
#include "server/daemon_server.h"

#include "daemon_log.h"
#include "server/daemon_connection.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavo::daemon {

DaemonServer::DaemonServer(sd_event* event, UniqueFd listener, ClientAdmission admission, DaemonService& service,
                           std::chrono::milliseconds stalledClientLimit)
    : event_(event), listener_(std::move(listener)), admission_(std::move(admission)), service_(service),
      stalledClientLimit_(stalledClientLimit) {
    const int result = sd_event_add_io(event_, &source_, listener_.get(), EPOLLIN, &DaemonServer::onAcceptable, this);
    if (result < 0)
        throw std::system_error(-result, std::generic_category(), "sd_event_add_io(listener)");
}

DaemonServer::~DaemonServer() {
    // Connections go first, so each releases its own event sources before the listener source is
    // dropped.
    connections_.clear();
    sd_event_source_disable_unref(source_);
}

int DaemonServer::onAcceptable(sd_event_source*, int, uint32_t, void* userdata) {
    static_cast<DaemonServer*>(userdata)->acceptOne();
    return 0;
}

void DaemonServer::acceptOne() {
    UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket) {
        // These errors mean no connection is waiting right now, so they are not logged.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            logError(LogCategory::Daemon, std::string("accept 失败: ") + std::strerror(errno));
        return;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        logError(LogCategory::Daemon, std::string("SO_PEERCRED 失败: ") + std::strerror(errno));
        return;
    }
    // The pid comes from SO_PEERCRED, which the kernel records at connect time.
    if (!admission_.admit(socket.get(), peer.pid))
        return; // closing the socket refuses the client

    auto connection = std::make_unique<DaemonConnection>(
        event_, std::move(socket), peer.pid, service_, [this](DaemonConnection* closed) { connections_.erase(closed); },
        stalledClientLimit_);
    // A connection that could not join the loop is dropped here, closing its socket.
    if (!connection->listening())
        return;
    logDefault(LogCategory::Daemon, "已接受 XPC 连接 (pid " + std::to_string(peer.pid) + ")");
    // The key is taken before the move empties the pointer.
    DaemonConnection* key = connection.get();
    connections_.emplace(key, std::move(connection));
}

} // namespace tavo::daemon
