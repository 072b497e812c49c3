#pragma once

#include <string>

namespace tavo::daemon {

enum class LogCategory { Daemon, NetworkChangeMonitor };

// Progress lines (journald priority notice).
void logDefault(LogCategory category, const std::string& message);
// Failures (journald priority err).
void logError(LogCategory category, const std::string& message);

// The daemon's identifier: the app identifier followed by ".TAVODaemon". It is the journald
// SYSLOG_IDENTIFIER and, followed by ".error", the domain of every error reply.
const char* daemonIdentifier();

} // namespace tavo::daemon
