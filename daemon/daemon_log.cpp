#include "daemon_log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-event.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace tavo::daemon {
namespace {

// systemd sets JOURNAL_STREAM to "<device>:<inode>" of the stream it connected to stderr; only
// when stderr is still that stream do our lines belong in the journal as structured entries.
bool stderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream)
        return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2)
        return false;
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0)
        return false;
    return st.st_dev == device && st.st_ino == inode;
}

const char* categoryName(LogCategory category) {
    return category == LogCategory::Daemon ? "daemon" : "NetworkChangeMonitor";
}

struct HeldLine {
    LogCategory category;
    int priority;
    std::string message;
};

// Lines held for the loop's thread (only that thread holds any, so no lock is needed).
struct Held {
    std::thread::id loopThread;
    sd_event_source* flusher = nullptr;
    std::vector<HeldLine> lines;
};
Held held;

bool toJournal() {
    static const bool journal = stderrIsJournal();
    return journal;
}

std::string stderrLine(LogCategory category, int priority, const std::string& message) {
    return std::string(categoryName(category)) + (priority == LOG_ERR ? " error: " : ": ") + message + "\n";
}

void writeStderr(const std::string& lines) {
    ssize_t ignored = ::write(STDERR_FILENO, lines.data(), lines.size());
    (void)ignored;
}

void write(LogCategory category, int priority, const std::string& message) {
    if (toJournal()) {
        sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s",
                        daemonIdentifier(), "CATEGORY=%s", categoryName(category), nullptr);
        return;
    }
    // Whole lines per write, so that lines of concurrent processes sharing stderr never interleave.
    writeStderr(stderrLine(category, priority, message));
}

void emit(LogCategory category, int priority, const std::string& message) {
    if (held.flusher && std::this_thread::get_id() == held.loopThread) {
        held.lines.push_back({category, priority, message});
        return;
    }
    write(category, priority, message);
}

void writeHeld() {
    std::vector<HeldLine> lines;
    lines.swap(held.lines);
    if (toJournal()) {
        for (const HeldLine& line : lines)
            write(line.category, line.priority, line.message);
        return;
    }
    // A batch of routes holds a line per route: they go out in few writes, each of whole lines and
    // within PIPE_BUF, which a pipe writes in one piece.
    std::string chunk;
    for (const HeldLine& line : lines) {
        std::string text = stderrLine(line.category, line.priority, line.message);
        if (!chunk.empty() && chunk.size() + text.size() > PIPE_BUF) {
            writeStderr(chunk);
            chunk.clear();
        }
        chunk += text;
    }
    if (!chunk.empty())
        writeStderr(chunk);
}

int onDispatched(sd_event_source*, void*) {
    writeHeld();
    return 0;
}

} // namespace

void deferLogToLoop(sd_event* event) {
    held.loopThread = std::this_thread::get_id();
    if (sd_event_add_post(event, &held.flusher, &onDispatched, nullptr) < 0)
        held.flusher = nullptr;
}

void flushLog() {
    sd_event_source_disable_unref(held.flusher);
    held.flusher = nullptr;
    writeHeld();
}

const char* daemonIdentifier() {
    return TAVO_DAEMON_IDENTIFIER;
}

void logDefault(LogCategory category, const std::string& message) {
    emit(category, LOG_NOTICE, message);
}

void logError(LogCategory category, const std::string& message) {
    emit(category, LOG_ERR, message);
}

} // namespace tavo::daemon
