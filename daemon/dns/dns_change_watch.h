#pragma once

namespace tavo::daemon {

// A running subscription to a DNS backend's change signal; destroying it removes the event source.
class DnsChangeWatch {
public:
    virtual ~DnsChangeWatch() = default;
};

} // namespace tavo::daemon
