#pragma once

#include "core/vpn/domain/entities/vpn_log.h"
#include "features/logs/domain/entities/activity_record.h"

#include <optional>

namespace tavo {

// Turns the library's progress lines that matter to a user (DTLS up or down, dead peer
// detection, the server ending the session, …) into activity records; every other line gives
// nothing. Patterns are plain, case-sensitive substrings; the first rule that matches wins.
class VpnLogMapper {
public:
    static std::optional<ActivityRecord> toActivityRecord(const vpn::VpnLog& line);
};

} // namespace tavo
