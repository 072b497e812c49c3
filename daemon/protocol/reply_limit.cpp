#include "protocol/reply_limit.h"

#include "protocol/message_limits.h"

#include <string_view>

namespace tavo::daemon {
namespace {

constexpr std::string_view kEllipsis = "…";

bool fits(const DaemonReply& reply) {
    return reply.ByteSizeLong() <= kMaxMessageSize;
}

// Cuts text to at most size bytes without splitting a UTF-8 sequence.
void truncateUtf8(std::string& text, size_t size) {
    if (text.size() <= size)
        return;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    text.resize(size);
}

void shortenError(DaemonError& error, size_t excess) {
    std::string& message = *error.mutable_message();
    const size_t cut = excess + kEllipsis.size();
    truncateUtf8(message, message.size() > cut ? message.size() - cut : 0);
    message.append(kEllipsis);
}

// The outcome error with the longest message, if any has one longer than the ellipsis.
DaemonError* longestError(DaemonReply& reply) {
    DaemonError* longest = nullptr;
    for (RouteOutcome& outcome : *reply.mutable_route_outcomes()->mutable_outcomes()) {
        if (outcome.has_error() && outcome.error().message().size() > kEllipsis.size() &&
            (!longest || outcome.error().message().size() > longest->message().size()))
            longest = outcome.mutable_error();
    }
    return longest;
}

} // namespace

void fitToPacketLimit(DaemonReply& reply) {
    if (fits(reply))
        return;
    // A shorter text never needs a longer length prefix, so cutting the excess is enough.
    if (reply.has_error())
        shortenError(*reply.mutable_error(), reply.ByteSizeLong() - kMaxMessageSize);
    // A batch's outcomes keep their number and order: the longest messages are cut first.
    if (reply.has_route_outcomes()) {
        while (!fits(reply)) {
            DaemonError* longest = longestError(reply);
            if (!longest)
                break;
            shortenError(*longest, reply.ByteSizeLong() - kMaxMessageSize);
        }
    }
    if (reply.has_dns_servers()) {
        auto* servers = reply.mutable_dns_servers()->mutable_servers();
        while (!fits(reply) && !servers->empty())
            servers->RemoveLast();
    }
}

} // namespace tavo::daemon
