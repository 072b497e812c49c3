/*
 * Formats keys for messages and checks them before they are written; integer keys always pass the
 * check, and only text keys can fail it.
 */
#include "boxstore/box_key.h"

#include "boxstore/box_store_error.h"

namespace tavo::boxstore {

std::string describeKey(const BoxKey& key) {
    if (const auto* number = std::get_if<std::uint32_t>(&key))
        return std::to_string(*number);
    return "\"" + std::get<std::string>(key) + "\"";
}

void validateKey(const BoxKey& key) {
    const auto* text = std::get_if<std::string>(&key);
    // The limit counts bytes, not characters: 100 characters of 3-byte UTF-8 make 300 bytes and
    // throw.
    if (text && text->size() > maxTextKeyBytes)
        throw BoxStoreError("Text key is " + std::to_string(text->size()) + " bytes long; at most " +
                            std::to_string(maxTextKeyBytes) + " bytes are allowed.");
}

} // namespace tavo::boxstore
