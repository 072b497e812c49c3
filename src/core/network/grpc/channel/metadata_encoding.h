#pragma once

#include <string>
#include <string_view>

namespace tavo {

// gRPC carries only printable ASCII in text metadata (and aborts the process on anything else),
// so a text value with other bytes — a computer name in Chinese — travels percent-encoded UTF-8,
// which the backend decodes. Printable ASCII values and binary ("-bin") entries pass unchanged.
std::string encodeMetadataValue(std::string_view key, const std::string& value);

} // namespace tavo
