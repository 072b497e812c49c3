#include "server/daemon_connection.h"

#include "daemon_log.h"
#include "protocol/message_limits.h"
#include "protocol/packet_socket.h"
#include "protocol/request_codec.h"
#include "service/daemon_service.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavo::daemon {

DaemonConnection::DaemonConnection(sd_event* event, UniqueFd socket, pid_t pid, DaemonService& service,
                                   ClosedHandler onClosed)
    : socket_(std::move(socket)),
      pid_(pid),
      client_(ClientIdentity::of(pid).value_or(ClientIdentity{pid, 0})),
      service_(service),
      onClosed_(std::move(onClosed))
{
    if (sd_event_add_io(event, &source_, socket_.get(), EPOLLIN, &DaemonConnection::onReadable, this) < 0)
        source_ = nullptr;
}

DaemonConnection::~DaemonConnection()
{
    sd_event_source_disable_unref(source_);
    logDefault(LogCategory::Daemon, "XPC 连接已失效 (pid " + std::to_string(pid_) + ")");
}

int DaemonConnection::onReadable(sd_event_source*, int, uint32_t, void* userdata)
{
    auto* connection = static_cast<DaemonConnection*>(userdata);
    if (connection->serveOnePacket() == Outcome::Close)
        connection->onClosed_(connection); // destroys the connection
    return 0;
}

// One packet per wake-up, so that a busy client cannot starve the others on the loop.
DaemonConnection::Outcome DaemonConnection::serveOnePacket()
{
    std::vector<char> buffer(kMaxMessageSize);
    // No control buffer: descriptors a client sends along are discarded (closed) by the kernel.
    ssize_t length;
    do {
        length = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    if (length < 0)
        return errno == EAGAIN ? Outcome::KeepOpen : Outcome::Close;
    if (length == 0)
        return Outcome::Close;

    if (static_cast<size_t>(length) > kMaxMessageSize) {
        logError(LogCategory::Daemon, "请求过大: " + std::to_string(length) + " 字节 (pid " + std::to_string(pid_) + ")");
        return send({DaemonService::errorReply(ErrorCode::Validation, "请求过大"), {}});
    }
    const std::optional<DaemonRequest> request = decodeRequest(buffer.data(), static_cast<size_t>(length));
    if (!request) {
        logError(LogCategory::Daemon, "无法解析的请求，连接已关闭 (pid " + std::to_string(pid_) + ")");
        return Outcome::Close;
    }
    return send(service_.handle(*request, client_));
}

DaemonConnection::Outcome DaemonConnection::send(const ServiceReply& reply)
{
    const std::string packet = reply.reply.SerializeAsString();
    const int fd = reply.fd ? reply.fd.get() : -1;
    if (sendPacket(socket_.get(), packet.data(), packet.size(), fd, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // EAGAIN: the client does not read its replies; it is not worth blocking the others for.
        logError(LogCategory::Daemon, std::string("发送回复失败: ") + std::strerror(errno) + " (pid " +
                                          std::to_string(pid_) + ")");
        return Outcome::Close;
    }
    return Outcome::KeepOpen;
}

} // namespace tavo::daemon
