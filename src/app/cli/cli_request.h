#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tavo {

// The exit statuses of `tavo COMMAND`, as tavo(1) documents them.
enum class CliExit : int {
    ok = 0,
    failed = 1,
    usage = 2,
    notRunning = 3,
    notSignedIn = 4,
    unknownEndpoint = 5,
    daemonNotReady = 6,
};

enum class CliCommand { status, endpoints, connect, disconnect, show, diagnose };

// One command for the running app, as given on the command line.
struct CliRequest {
    CliCommand command = CliCommand::status;
    QString endpoint;       // connect: a name or id; empty for the selected endpoint
    QString output;         // diagnose: the file to write; empty for the default name
    bool json = false;

    bool operator==(const CliRequest&) const = default;
};

struct CliUsageError {
    QString message;
};

// Reads `tavo COMMAND [ARGUMENT] [--json] [-o FILE]` (arguments without the program name).
// Nothing when the first argument names no command: then the GUI starts (with Qt's options).
std::optional<std::variant<CliRequest, CliUsageError>> parseCliRequest(const QStringList& arguments);

// The command words, for the help text and completion.
QStringList cliCommandNames();

} // namespace tavo
