#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tavo::boxstore {

// A key of a box: an unsigned 32-bit integer or a UTF-8 text of at most 255 bytes.
// Integer keys sort before text keys; texts sort by their bytes.
using BoxKey = std::variant<std::uint32_t, std::string>;

inline constexpr std::size_t maxTextKeyBytes = 255;

// The key as a log or error message shows it: the number, or the text in double quotes.
std::string describeKey(const BoxKey& key);

// Throws BoxStoreError for a text key longer than maxTextKeyBytes.
void validateKey(const BoxKey& key);

} // namespace tavo::boxstore
