#pragma once

#include "tavo_daemon.pb.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo::daemon {

// Decodes one request packet. Nothing for a packet over the size limit or bytes that are not a
// DaemonRequest (wrong wire types, truncated fields, invalid UTF-8 in a text).
std::optional<DaemonRequest> decodeRequest(const void* data, size_t size);

// The name of the operation a request carries ("unknown" when none is set), for log lines.
std::string operationName(const DaemonRequest& request);

} // namespace tavo::daemon
