#pragma once

#include "linux/unique_fd.h"

#include <string>
#include <unordered_map>

namespace tavo::daemon {

// Interface indexes by device name, each looked up once and kept until the kernel reports a change
// of that link. The reports come on a socket subscribed to link changes, read before every answer:
// the kernel queues a report before the call that deleted or renamed a device returns, so a name
// never answers with the index of a device that has gone or been renamed. When the reports cannot
// be had (no socket, or reports lost to a full queue) nothing stays cached across that gap. The
// socket is opened on first use, in the network namespace of that thread.
class InterfaceIndexes {
public:
    // The index of the device; 0 when the system has none of that name.
    unsigned indexOf(const std::string& device);

private:
    void subscribe();
    void readChanges();
    void forgetIndex(int index, const std::string& nameNow);

    bool subscribed_ = false;
    UniqueFd changes_;
    std::unordered_map<std::string, unsigned> indexes_;
};

} // namespace tavo::daemon
