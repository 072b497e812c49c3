/*
 * Lookup, merging and authorization replacement over the ordered metadata list of CallOptions.
 * Each of mergedOver and withAuthorization builds a new CallOptions and leaves the one it is
 * called on unchanged, so entry order, which is the order on the wire, stays predictable.
 */
#include "core/network/grpc/options/call_options.h"

#include <algorithm>

namespace tavo {

namespace {
constexpr std::string_view authorizationKey = "authorization";
}

// Keys match by exact, case-sensitive comparison.
bool CallOptions::contains(std::string_view key) const {
    return std::any_of(metadata.cbegin(), metadata.cend(), [&](const auto& entry) { return entry.first == key; });
}

std::optional<std::string> CallOptions::value(std::string_view key) const {
    for (const auto& [name, text] : metadata) {
        if (name == key)
            return text;
    }
    return std::nullopt;
}

CallOptions CallOptions::mergedOver(const CallOptions& defaults) const {
    // Our canceller wins; the defaults' canceller is used only when we have none.
    CallOptions merged{{}, canceller ? canceller : defaults.canceller};
    merged.metadata.reserve(defaults.metadata.size() + metadata.size());
    // Defaults come first, minus keys we also carry, then all our entries follow: defaults {a:1,
    // b:2} under ours {b:9} gives {a:1, b:9}. Duplicate keys inside our own list are all kept.
    for (const auto& entry : defaults.metadata) {
        if (!contains(entry.first))
            merged.metadata.push_back(entry);
    }
    merged.metadata.insert(merged.metadata.end(), metadata.cbegin(), metadata.cend());
    return merged;
}

CallOptions CallOptions::withAuthorization(const std::optional<std::string>& value) const {
    CallOptions changed{{}, canceller};
    changed.metadata.reserve(metadata.size() + 1);
    bool replaced = false;
    for (const auto& entry : metadata) {
        if (entry.first != authorizationKey) {
            changed.metadata.push_back(entry);
            continue;
        }
        // Only the first "authorization" entry is replaced, in place; any later duplicates are
        // dropped. `replaced` is set even when `value` is none, so every such entry goes.
        if (value && !replaced)
            changed.metadata.emplace_back(authorizationKey, *value);
        replaced = true;
    }
    // With no existing entry, the new one goes at the end.
    if (value && !replaced)
        changed.metadata.emplace_back(authorizationKey, *value);
    return changed;
}

} // namespace tavo
