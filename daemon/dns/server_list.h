#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tavo::daemon::server_list {

// "a,b,c": how server lists appear in log lines.
inline std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& item : list) {
        if (!text.empty())
            text += ',';
        text += item;
    }
    return text;
}

inline bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// True when list begins with prefix, element by element (an empty prefix always matches).
inline bool startsWith(const std::vector<std::string>& list, const std::vector<std::string>& prefix) {
    return prefix.size() <= list.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

// Appends each item of extra that list does not hold yet, keeping their order.
inline void appendMissing(std::vector<std::string>& list, const std::vector<std::string>& extra) {
    for (const auto& item : extra) {
        if (!contains(list, item))
            list.push_back(item);
    }
}

// prefix in its order, then each item of rest that is not in it yet.
inline std::vector<std::string> merged(const std::vector<std::string>& prefix, const std::vector<std::string>& rest) {
    std::vector<std::string> result;
    appendMissing(result, prefix);
    appendMissing(result, rest);
    return result;
}

inline std::vector<std::string> without(const std::vector<std::string>& list, const std::vector<std::string>& removed) {
    std::vector<std::string> result;
    for (const auto& item : list) {
        if (!contains(removed, item))
            result.push_back(item);
    }
    return result;
}

} // namespace tavo::daemon::server_list
