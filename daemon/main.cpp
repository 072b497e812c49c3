// tavo-daemon: the root network daemon. Started by systemd through tavo-daemon.socket, or
// stand-alone with --socket PATH (tests, development).

#include "daemon_log.h"
#include "dns/dns_manager.h"
#include "linux/unique_fd.h"
#include "recovery/state_file.h"
#include "recovery/stopping_for_good.h"
#include "server/client_admission.h"
#include "server/daemon_server.h"
#include "service/daemon_service.h"

#include <google/protobuf/stubs/logging.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-event.h>

#include <fcntl.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace tavo::daemon;

namespace {

// Defaults hold until parseOptions overwrites them; allowedClients gets the app executable only
// when no --allow-client was given.
struct Options {
    enum class Action { serve, help, version };
    Action action = Action::serve;
    std::optional<std::string> socketPath;
    std::vector<std::string> allowedClients;
    std::string stateFile = StateFile::kDefaultPath;
    std::chrono::milliseconds stalledClientLimit = DaemonServer::kDefaultStalledClientLimit;
    bool revertOnStop = false;
};

void printUsage(FILE* out) {
    std::fprintf(
        out,
        "Usage: tavo-daemon [--socket PATH] [--allow-client EXECUTABLE]... [--state-file PATH]\n"
        "                   [--stalled-client-timeout SECONDS] [--revert-on-stop]\n"
        "       tavo-daemon --help | --version\n"
        "Without --socket the listening socket comes from systemd (tavo-daemon.socket).\n"
        "Without --allow-client only %s is admitted.\n"
        "The state file (default %s) keeps what the daemon changed for whom, across restarts.\n"
        "A client that leaves a reply unread for --stalled-client-timeout seconds (default %lld) is disconnected.\n"
        "A daemon stopped while systemd also stops its socket (with --socket: given --revert-on-stop) undoes\n"
        "what its clients set up; otherwise the next daemon takes it over.\n"
        "Logs go to the journal (identifier %s), or to stderr when not started by systemd.\n",
        TAVO_APP_EXE, StateFile::kDefaultPath,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(DaemonServer::kDefaultStalledClientLimit).count()),
        TAVO_DAEMON_IDENTIFIER);
}

// Accepts only a whole positive decimal count: "30" gives 30000 ms, while "", "0", "-5", "30s" or
// a value too large for unsigned give nullopt, because from_chars must succeed and consume every
// character.
std::optional<std::chrono::milliseconds> secondsFrom(const std::string& text) {
    unsigned seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds == 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

// An unknown argument returns nullopt, and so does an option that needs a value but comes last;
// main then prints usage and exits with 2. A later --help or --version overrides an earlier one, a
// repeated --socket or --state-file keeps the last value, and --allow-client accumulates.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // hasValue guards argv[++i]: "--socket" as the last argument falls through to the final
        // else instead of reading past argv.
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h")
            options.action = Options::Action::help;
        else if (argument == "--version")
            options.action = Options::Action::version;
        else if (argument == "--socket" && hasValue)
            options.socketPath = argv[++i];
        else if (argument == "--allow-client" && hasValue)
            options.allowedClients.emplace_back(argv[++i]);
        else if (argument == "--state-file" && hasValue)
            options.stateFile = argv[++i];
        else if (argument == "--stalled-client-timeout" && hasValue) {
            const auto limit = secondsFrom(argv[++i]);
            if (!limit)
                return std::nullopt;
            options.stalledClientLimit = *limit;
        } else if (argument == "--revert-on-stop")
            options.revertOnStop = true;
        else
            return std::nullopt;
    }
    // Added only after the loop, so an explicit --allow-client replaces the default instead of
    // joining it.
    if (options.allowedClients.empty())
        options.allowedClients.emplace_back(TAVO_APP_EXE);
    return options;
}

// sun_path is zero-filled by the caller, so binding with the full sockaddr_un size still passes a
// NUL-terminated path.
bool bindTo(int socket, const sockaddr_un& address) {
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

// Whether a live process listens on the socket file: a file left behind by a daemon that has ended
// refuses connections (ECONNREFUSED). A full backlog or a socket of another type is alive as well.
bool someoneListensOn(const sockaddr_un& address) {
    // Non-blocking, so connect returns at once instead of waiting on a listener whose backlog is
    // full.
    const UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe)
        return false;
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return true;
    // ENOENT means the file vanished after the failed bind; like ECONNREFUSED, it leaves the path
    // free to take.
    return errno != ECONNREFUSED && errno != ENOENT;
}

// Fails with EADDRINUSE when a live process serves the path: taking it over would leave that
// daemon unreachable. A socket left behind by an earlier run is replaced; anything else is not ours.
UniqueFd listenOn(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly sizeof(sun_path) bytes is
    // refused.
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return {};
    }
    std::memcpy(address.sun_path, path.data(), path.size());

    // The same socket type socketFromSystemd demands, so both start-up paths hand the server the
    // same kind of listener.
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return {};
    if (!bindTo(socket.get(), address)) {
        if (errno != EADDRINUSE)
            return {};
        struct stat existing {};
        // lstat, so a symlink at the path is reported as EEXIST and is never followed or removed;
        // regular files and directories are left alone too.
        if (lstat(path.c_str(), &existing) != 0 || !S_ISSOCK(existing.st_mode)) {
            errno = EEXIST;
            return {};
        }
        if (someoneListensOn(address)) {
            errno = EADDRINUSE;
            return {};
        }
        unlink(path.c_str());
        // If this second bind fails, its errno is what main reports.
        if (!bindTo(socket.get(), address))
            return {};
    }
    // 0660 lets only the owner and group connect. On either failure the fd is closed by UniqueFd
    // and errno is left set.
    if (chmod(path.c_str(), 0660) != 0 || ::listen(socket.get(), SOMAXCONN) != 0)
        return {};
    return socket;
}

// The socket systemd passes (tavo-daemon.socket): exactly one SOCK_SEQPACKET Unix listener.
UniqueFd socketFromSystemd() {
    const int count = sd_listen_fds(1);
    // Anything other than exactly one Unix SOCK_SEQPACKET descriptor is refused; the 1 passed to
    // sd_listen_fds unsets its environment variables so children do not inherit them.
    if (count != 1 || sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_SEQPACKET, 1, nullptr, 0) <= 0) {
        // A negative count is minus an errno; zero descriptors, several descriptors or a wrong
        // socket type all give EBADF.
        errno = count < 0 ? -count : EBADF;
        return {};
    }
    // Ownership starts here, so the caller closes the descriptor.
    UniqueFd socket(SD_LISTEN_FDS_START);
    const int flags = fcntl(socket.get(), F_GETFL);
    fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK);
    return socket;
}

// sd_event_unref accepts null, so the destructor also works when sd_event_default failed.
struct EventLoop {
    sd_event* event = nullptr;
    ~EventLoop() { sd_event_unref(event); }
};

} // namespace

// Exit codes: 2 for bad arguments, 1 for start-up failures or a failed event loop, otherwise 0.
int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        printUsage(stderr);
        return 2;
    }
    if (options->action == Options::Action::help) {
        printUsage(stdout);
        return 0;
    }
    if (options->action == Options::Action::version) {
        std::printf("tavo-daemon %s\n", TAVO_DAEMON_VERSION);
        return 0;
    }

    logDefault(LogCategory::Daemon,
               std::string("启动 (version ") + TAVO_DAEMON_VERSION + ", pid " + std::to_string(getpid()) + ")");
    // The root check comes after help and version, so those work for any user.
    if (getuid() != 0) {
        logError(LogCategory::Daemon, "必须以 root 权限运行 (uid=" + std::to_string(getuid()) + ")");
        return 1;
    }

    // A client's undecodable packet is logged once by the connection; the library's own complaint
    // about it would only let clients fill the journal.
    google::protobuf::SetLogHandler(nullptr);
    // A write to a client that hung up then fails with EPIPE instead of ending the daemon.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked so a stop signal stays pending until the loop's signal sources take it, instead of
    // ending the process with the default action.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    EventLoop loop;
    if (sd_event_default(&loop.event) < 0) {
        logError(LogCategory::Daemon, "sd_event_default 失败");
        return 1;
    }
    // NULL handlers: the signal ends the loop.
    sd_event_add_signal(loop.event, nullptr, SIGTERM, nullptr, nullptr);
    sd_event_add_signal(loop.event, nullptr, SIGINT, nullptr, nullptr);

    UniqueFd listener = options->socketPath ? listenOn(*options->socketPath) : socketFromSystemd();
    // Only EADDRINUSE from listenOn means a live daemon serves the path, which gets its own
    // message.
    if (!listener && options->socketPath && errno == EADDRINUSE) {
        logError(LogCategory::Daemon, "另一个守护进程正在 " + *options->socketPath + " 上提供服务，本进程不启动");
        return 1;
    }
    if (!listener) {
        logError(LogCategory::Daemon, std::string("无法获得监听套接字: ") + std::strerror(errno));
        return 1;
    }

    // State saved by an earlier run is resumed before the server is built around the listener.
    DaemonService service(loop.event, DNSManager::create(loop.event), StateFile(options->stateFile));
    service.resumeSavedState();
    DaemonServer server(loop.event, std::move(listener), ClientAdmission(options->allowedClients), service,
                        options->stalledClientLimit);

    logDefault(LogCategory::Daemon, "XPC 服务已就绪");
    // READY=1 is sent only once the server exists.
    sd_notify(0, "READY=1");
    deferLogToLoop(loop.event);
    // Runs until SIGTERM or SIGINT ends the loop; a negative result makes the exit code 1.
    const int result = sd_event_loop(loop.event);
    flushLog();
    // With --socket only --revert-on-stop decides whether clients' changes are undone; under
    // systemd, stoppingForGood() decides.
    service.shutdown(options->socketPath ? options->revertOnStop : stoppingForGood());

    // Only a listener made here has its file removed; systemd's socket file is left alone.
    if (options->socketPath)
        unlink(options->socketPath->c_str());
    return result < 0 ? 1 : 0;
}
