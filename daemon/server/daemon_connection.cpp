#include "server/daemon_connection.h"

#include "daemon_log.h"
#include "protocol/message_limits.h"
#include "protocol/packet_socket.h"
#include "protocol/reply_limit.h"
#include "protocol/request_codec.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tavo::daemon {

DaemonConnection::DaemonConnection(sd_event* event, UniqueFd socket, pid_t pid, DaemonService& service,
                                   ClosedHandler onClosed, std::chrono::milliseconds stalledClientLimit)
    : event_(event), socket_(std::move(socket)), pid_(pid),
      client_(ClientIdentity::of(pid).value_or(ClientIdentity{pid, 0})), service_(service),
      onClosed_(std::move(onClosed)), stalledClientLimit_(stalledClientLimit) {
    if (sd_event_add_io(event, &source_, socket_.get(), EPOLLIN, &DaemonConnection::onEvent, this) < 0)
        source_ = nullptr;
}

DaemonConnection::~DaemonConnection() {
    *alive_ = false;
    // A tunnel device that never reached the client: closing its last descriptor is slow.
    if (pending_)
        service_.dispose(std::move(pending_->fd));
    sd_event_source_disable_unref(stallTimer_);
    sd_event_source_disable_unref(source_);
    logDefault(LogCategory::Daemon, "XPC 连接已失效 (pid " + std::to_string(pid_) + ")");
}

int DaemonConnection::onEvent(sd_event_source*, int, uint32_t, void* userdata) {
    auto* connection = static_cast<DaemonConnection*>(userdata);
    // Waiting for room means EPOLLOUT only: no request is read while a reply is waiting.
    const Outcome outcome = connection->pending_ ? connection->sendPending() : connection->serveOnePacket();
    if (outcome == Outcome::Close)
        connection->closeConnection();
    return 0;
}

int DaemonConnection::onStalled(sd_event_source*, uint64_t, void* userdata) {
    auto* connection = static_cast<DaemonConnection*>(userdata);
    logError(LogCategory::Daemon, "客户端长时间未读取回复，连接已关闭 (pid " + std::to_string(connection->pid_) + ")");
    connection->closeConnection();
    return 0;
}

void DaemonConnection::closeConnection() {
    onClosed_(this); // destroys the connection
}

// One packet per wake-up, so that a busy client cannot starve the others on the loop.
DaemonConnection::Outcome DaemonConnection::serveOnePacket() {
    // Not zeroed: only the bytes received are read, and zeroing the largest packet on every request
    // would cost more than most requests.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kMaxMessageSize);
    // No control buffer: descriptors a client sends along are discarded (closed) by the kernel.
    ssize_t length;
    do {
        length = ::recv(socket_.get(), buffer.get(), kMaxMessageSize, MSG_TRUNC | MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    if (length < 0)
        return errno == EAGAIN ? Outcome::KeepOpen : Outcome::Close;
    if (length == 0)
        return Outcome::Close;

    if (static_cast<size_t>(length) > kMaxMessageSize) {
        logError(LogCategory::Daemon,
                 "请求过大: " + std::to_string(length) + " 字节 (pid " + std::to_string(pid_) + ")");
        return answer({DaemonService::errorReply(ErrorCode::Validation, "请求过大"), {}});
    }
    const std::optional<DaemonRequest> request = decodeRequest(buffer.get(), static_cast<size_t>(length));
    if (!request) {
        logError(LogCategory::Daemon, "无法解析的请求，连接已关闭 (pid " + std::to_string(pid_) + ")");
        return Outcome::Close;
    }
    const bool later = service_.handleLater(*request, [this, &service = service_, alive = alive_](ServiceReply reply) {
        if (!*alive) {
            service.dispose(std::move(reply.fd));
            return;
        }
        answerLater(std::move(reply));
    });
    if (!later)
        return answer(service_.handle(*request, client_));
    sd_event_source_set_enabled(source_, SD_EVENT_OFF);
    return Outcome::KeepOpen;
}

void DaemonConnection::answerLater(ServiceReply reply) {
    sd_event_source_set_enabled(source_, SD_EVENT_ON);
    if (answer(std::move(reply)) == Outcome::Close)
        closeConnection();
}

DaemonConnection::Outcome DaemonConnection::answer(ServiceReply reply) {
    fitToPacketLimit(reply.reply);
    pending_ = std::move(reply);
    return sendPending();
}

DaemonConnection::Outcome DaemonConnection::sendPending() {
    const std::string packet = pending_->reply.SerializeAsString();
    const int fd = pending_->fd ? pending_->fd.get() : -1;
    if (sendPacket(socket_.get(), packet.data(), packet.size(), fd, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
        pending_.reset();
        sd_event_source_disable_unref(stallTimer_);
        stallTimer_ = nullptr;
        sd_event_source_set_io_events(source_, EPOLLIN);
        return Outcome::KeepOpen;
    }
    if (errno != EAGAIN) {
        logError(LogCategory::Daemon,
                 std::string("发送回复失败: ") + std::strerror(errno) + " (pid " + std::to_string(pid_) + ")");
        return Outcome::Close;
    }
    // The client has not read its earlier replies yet: wait for room, and read nothing meanwhile.
    if (sd_event_source_set_io_events(source_, EPOLLOUT) < 0)
        return Outcome::Close;
    if (!stallTimer_ &&
        sd_event_add_time_relative(event_, &stallTimer_, CLOCK_MONOTONIC,
                                   static_cast<uint64_t>(std::chrono::microseconds(stalledClientLimit_).count()), 0,
                                   &DaemonConnection::onStalled, this) < 0)
        return Outcome::Close;
    return Outcome::KeepOpen;
}

} // namespace tavo::daemon
