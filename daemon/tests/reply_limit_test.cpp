// Replies cut to the packet limit: what is kept, and that the result still decodes.

#include "protocol/message_limits.h"
#include "protocol/reply_limit.h"

#include <gtest/gtest.h>

namespace tavo::daemon {
namespace {

// Round-trips the reply through its serialized bytes, so every check reads what a client would
// decode. A failed parse is recorded as a test failure, but the partly filled reply is still
// returned so the caller's checks go on.
DaemonReply decoded(const DaemonReply& reply) {
    DaemonReply again;
    EXPECT_TRUE(again.ParseFromString(reply.SerializeAsString())) << "the cut reply does not decode";
    return again;
}

std::string repeated(const std::string& text, size_t times) {
    std::string result;
    for (size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST(ReplyLimitTest, AnErrorTextIsCutAtACharacterBoundaryOnlyWhenTooLarge) {
    struct Case {
        const char* name;
        std::string message;
        bool cut;
    };
    // Each "名" is three bytes in UTF-8, so kMaxMessageSize / 3 of them plus the prefix come out
    // over the limit. A cut that is not on a character boundary would split a character into
    // invalid bytes.
    const std::vector<Case> cases{
        {"short text", "无效的接口名: utun-4", false},
        {"three-byte characters over the limit", "无效的接口名: " + repeated("名", kMaxMessageSize / 3), true},
        {"ASCII over the limit", "无效的接口名: " + std::string(kMaxMessageSize, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonReply reply;
        reply.mutable_error()->set_domain("com.tavo.client.TAVODaemon.error");
        reply.mutable_error()->set_code(1);
        reply.mutable_error()->set_message(c.message);
        fitToPacketLimit(reply);

        EXPECT_LE(reply.ByteSizeLong(), kMaxMessageSize);
        const std::string message = decoded(reply).error().message();
        if (!c.cut) {
            EXPECT_EQ(message, c.message);
            continue;
        }
        ASSERT_TRUE(message.ends_with("…"));
        // Strips the ellipsis by its byte length, three bytes in UTF-8, so that what remains is
        // exactly the kept part of the text.
        const std::string kept = message.substr(0, message.size() - std::string("…").size());
        // rfind starting at position 0 can only match at the very start, so it returns 0 exactly
        // when the original text begins with the kept part.
        EXPECT_EQ(c.message.rfind(kept, 0), 0u) << "the kept part is not the text's beginning";
        // Little more than needed is cut.
        EXPECT_GT(reply.ByteSizeLong(), kMaxMessageSize - 8);
    }
}

TEST(ReplyLimitTest, AServerListTooLargeKeepsItsFirstServers) {
    DaemonReply reply;
    // Each entry takes at least ten bytes: eight characters plus a tag byte and a length byte.
    // Most entries are longer, so kMaxMessageSize / 10 of them make a list over the limit.
    const size_t count = kMaxMessageSize / 10;
    for (size_t i = 0; i < count; ++i)
        reply.mutable_dns_servers()->add_servers("10.0." + std::to_string(i / 256 % 256) + "." +
                                                 std::to_string(i % 256));
    fitToPacketLimit(reply);

    EXPECT_LE(reply.ByteSizeLong(), kMaxMessageSize);
    const DaemonReply received = decoded(reply);
    const auto& servers = received.dns_servers().servers();
    ASSERT_GT(servers.size(), 0);
    EXPECT_LT(static_cast<size_t>(servers.size()), count);
    // The last kept entry is rebuilt with the same formula at index size - 1. This shows the kept
    // entries are a run from the front, in order.
    EXPECT_EQ(servers.Get(0), "10.0.0.0");
    EXPECT_EQ(servers.Get(servers.size() - 1), "10.0." + std::to_string((servers.size() - 1) / 256 % 256) + "." +
                                                   std::to_string((servers.size() - 1) % 256));
}

} // namespace
} // namespace tavo::daemon
