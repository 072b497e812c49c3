#pragma once

#include "tavo_daemon.pb.h"

namespace tavo::daemon {

// Shortens a reply whose encoding would exceed the packet limit, so that every client can receive
// it: an error text is cut (at a character boundary, marked with "…"), a server list loses its last
// entries. Error texts echo the request's values, so a large request that fails validation would
// otherwise get a reply larger than itself.
void fitToPacketLimit(DaemonReply& reply);

} // namespace tavo::daemon
