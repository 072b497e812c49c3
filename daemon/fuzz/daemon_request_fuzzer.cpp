// libFuzzer target: arbitrary bytes through the daemon's request decoding and the validation rules,
// exactly as a packet from a client reaches them. Nothing here touches the system.

#include "protocol/message_limits.h"
#include "protocol/reply_limit.h"
#include "protocol/request_codec.h"
#include "validation/request_validator.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr); // as the daemon does: bad packets are expected here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto request = tavo::daemon::decodeRequest(data, size);
    if (!request)
        return 0;
    const auto failure = tavo::daemon::validateRequest(*request);
    // The error reply, which echoes the offending value, must fit a packet and decode again.
    if (failure) {
        tavo::daemon::DaemonReply reply;
        reply.mutable_error()->set_domain("com.tavo.client.TAVODaemon.error");
        reply.mutable_error()->set_code(1);
        reply.mutable_error()->set_message(*failure);
        reply.set_operation(static_cast<int32_t>(request->operation_case()));
        tavo::daemon::fitToPacketLimit(reply);
        const std::string packet = reply.SerializeAsString();
        tavo::daemon::DaemonReply decoded;
        if (packet.size() > tavo::daemon::kMaxMessageSize || !decoded.ParseFromString(packet))
            __builtin_trap();
    }
    // A request that validates must re-encode to something that decodes to the same operation.
    if (!failure) {
        const std::string again = request->SerializeAsString();
        const auto decoded = tavo::daemon::decodeRequest(again.data(), again.size());
        if (!decoded || decoded->operation_case() != request->operation_case())
            __builtin_trap();
    }
    (void)tavo::daemon::operationName(*request);
    return 0;
}
