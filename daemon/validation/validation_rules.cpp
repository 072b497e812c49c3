/*
 * Implements the argument checks declared in the rules header with plain ASCII range tests, which
 * do not depend on the C locale as the <cctype> functions do, and inet_pton. Address text holding
 * a NUL byte is refused before its C string reaches inet_pton, so the parser sees the whole value;
 * MTU and prefix length are plain range tests.
 */
#include "validation/validation_rules.h"

#include <arpa/inet.h>

#include <algorithm>

namespace tavo::daemon {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool parses(int family, const std::string& text) {
    if (text.find('\0') != std::string::npos)
        return false;
    unsigned char buffer[16];
    return inet_pton(family, text.c_str(), buffer) == 1;
}

} // namespace

bool isValidInterfaceName(const std::string& name) {
    if (name.empty() || name.size() > 15 || !isAsciiLetter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), isAsciiAlnum);
}

bool isIPv4Address(const std::string& text) {
    return parses(AF_INET, text);
}

bool isIPv6Address(const std::string& text) {
    return parses(AF_INET6, text);
}

bool isIPAddress(const std::string& text) {
    return isIPv4Address(text) || isIPv6Address(text);
}

bool isValidMTU(int32_t mtu) {
    return mtu >= 576 && mtu <= 65535;
}

bool isValidPrefixLength(int32_t prefixLen) {
    // The cast turns a negative length into a huge unsigned value, e.g. -1 becomes 4294967295, so
    // one comparison rejects both negatives and values above 128.
    return static_cast<uint32_t>(prefixLen) <= 128;
}

bool isValidDomain(const std::string& domain) {
    if (domain.size() < 2 || domain.size() > 255)
        return false;
    if (!isAsciiAlnum(domain.front()) || !isAsciiAlnum(domain.back()))
        return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) { return isAsciiAlnum(c) || c == '.' || c == '-'; });
}

} // namespace tavo::daemon
