/*
 * Decides, before any window or display connection exists, whether the process ends here. Help and
 * version text are printed at once. A parsed command runs against the running instance through
 * ClientCommand under a bare QCoreApplication. Any other argument list yields nothing, so the
 * caller starts the GUI. answer first scans the raw arguments for informational options, then lets
 * parseCliRequest choose between no command, a usage error and a request.
 */
#include "app/command_line.h"

#include "app/cli/cli_request.h"
#include "app/cli/client_command.h"

#include <QCoreApplication>

namespace tavo {

CommandLine::CommandLine(QStringList arguments) : arguments_(std::move(arguments)) {}

std::optional<int> CommandLine::answer(std::FILE* out) const {
    // The program name is not an option; the first informational option wins, as in GNU tools.
    for (qsizetype i = 1; i < arguments_.size(); ++i) {
        // Index 0 is skipped, so a program path that happens to read "--help" is never taken for
        // the option.
        const QString& argument = arguments_.at(i);
        // "--" ends the option scan, so in "tavo -- --help" the help option is not answered here
        // and the whole tail goes to parseCliRequest.
        if (argument == QLatin1String("--"))
            break;
        QString text;
        // Every other argument is skipped rather than rejected, so "tavo status --version" prints
        // the version and "tavo -platform xcb -h" prints the help.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            text = helpText();
        else if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            text = versionText();
        else
            continue;
        std::fputs(text.toLocal8Bit().constData(), out);
        std::fflush(out);
        return 0;
    }
    // The parser sees the arguments without the program name; an empty result means no command was
    // given, and the GUI is to start.
    const auto request = parseCliRequest(arguments_.mid(1));
    if (!request)
        return std::nullopt;
    // A usage error goes to standard error, never to out, and ends with CliExit::usage.
    if (const auto* usage = std::get_if<CliUsageError>(&*request)) {
        std::fprintf(stderr, "tavo: %s\nTry 'tavo --help'.\n", usage->message.toLocal8Bit().constData());
        return int(CliExit::usage);
    }
    // A command for the running app: the bus without any display.
    int argc = 1;
    // QCoreApplication keeps argc and argv by reference for its whole life, so both live in this
    // frame until run() returns. The vector carries only the program name (or "tavo" when the list
    // is empty) and ends with a null pointer.
    QByteArray program = arguments_.value(0, QStringLiteral("tavo")).toLocal8Bit();
    char* argv[] = {program.data(), nullptr};
    // A core application gives the bus calls an event loop without any display connection.
    QCoreApplication application(argc, argv);
    // Results go to out and errors to standard error; the command's exit status becomes the
    // process status.
    return int(ClientCommand(std::get<CliRequest>(*request), out, stderr).run());
}

// TAVO_INSTALL_HELP must be a string literal, because it is joined to the neighbouring literals at
// compile time.
QString CommandLine::helpText() {
    return QStringLiteral("Usage: tavo [OPTION]...\n"
                          "  or:  tavo COMMAND [ARGUMENT] [--json]\n"
                          "TAVO Zero Trust desktop client: sign in, pick an access endpoint, connect.\n"
                          "Without a command the window starts; a command controls the running app.\n"
                          "\n"
                          "Commands:\n"
                          "  status              the account, the connection's state and endpoint, traffic\n"
                          "  endpoints           the access endpoints with their latency (* = selected)\n"
                          "  connect [NAME|ID]   connect to an endpoint (default: the selected one)\n"
                          "  disconnect          end the connection\n"
                          "  show                show the window\n"
                          "  diagnose [-o FILE]  save the diagnostics archive (tar.gz, secrets removed)\n"
                          "\n"
                          "  -h, --help          show this help and exit\n"
                          "  -v, --version       show the version and exit\n"
                          "      --json          print the result as JSON (with a command)\n"
                          "  -o, --output=FILE   where diagnose writes (default tavo-diagnostics-DATE.tar.gz)\n"
                          "\n"
                          "Exit status: 0 done, 1 failed, 2 wrong usage, 3 tavo is not running,\n"
                          "4 not signed in, 5 no such endpoint (or none selected), 6 the tavo-daemon\n"
                          "service is not ready.\n"
                          "\n"
                          "Qt's standard options (-platform NAME, -style NAME, ...) are accepted.\n"
                          "Starting tavo while it runs shows the running instance's window.\n"
                          "The tunnel is made by the tavo-daemon service, which only members of group\n"
                          "tavo may use; see tavo(1) and " TAVO_INSTALL_HELP ".\n");
}

// The version comes from a compile-time literal macro, so it is fixed when the program is built.
QString CommandLine::versionText() {
    return QStringLiteral("tavo " TAVO_APP_VERSION "\n");
}

} // namespace tavo
