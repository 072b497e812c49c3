#pragma once

#include <string>

struct sd_event;

namespace tavo::daemon {

enum class LogCategory { Daemon, NetworkChangeMonitor };

// Progress lines (journald priority notice).
void logDefault(LogCategory category, const std::string& message);
// Failures (journald priority err).
void logError(LogCategory category, const std::string& message);

// From now on lines are held and written by the event loop once it has dispatched what woke it
// (after the reply to the request at hand went out): a reply never waits for the log. Lines of
// another thread, and every line once the loop has ended (flushLog), are written at once.
void deferLogToLoop(sd_event* event);
// Writes the lines held and stops holding any.
void flushLog();

// The daemon's identifier: the app identifier followed by ".TAVODaemon". It is the journald
// SYSLOG_IDENTIFIER and, followed by ".error", the domain of every error reply.
const char* daemonIdentifier();

} // namespace tavo::daemon
