/*
 * Turns the command-line arguments into a CliRequest or a usage error. The first word is looked up
 * in the command table, each later argument is sorted into an option or an operand, and the
 * operand count is checked against the command. Returning nothing means the arguments were not a
 * command, and the caller then starts the GUI.
 */
#include "app/cli/cli_request.h"

namespace tavo {

namespace {

struct CommandName {
    const char* name;
    CliCommand command;
};

// One table serves both the lookup and the help list, so a command added here is both parsed and
// listed.
constexpr CommandName commandNames[] = {
    {"status", CliCommand::status},   {"endpoints", CliCommand::endpoints}, {"connect", CliCommand::connect},
    {"disconnect", CliCommand::disconnect}, {"show", CliCommand::show},   {"diagnose", CliCommand::diagnose},
};

std::optional<CliCommand> commandNamed(const QString& word) {
    for (const CommandName& entry : commandNames) {
        if (word == QLatin1String(entry.name))
            return entry.command;
    }
    return std::nullopt;
}

} // namespace

QStringList cliCommandNames() {
    QStringList names;
    for (const CommandName& entry : commandNames)
        names << QString::fromLatin1(entry.name);
    return names;
}

std::optional<std::variant<CliRequest, CliUsageError>> parseCliRequest(const QStringList& arguments) {
    // No arguments, or a first argument that is an option such as a Qt flag, means no command
    // request.
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1Char('-')))
        return std::nullopt;
    const QString& word = arguments.first();
    const std::optional<CliCommand> command = commandNamed(word);
    if (!command)
        return CliUsageError{QStringLiteral("unknown command '%1'").arg(word)};

    CliRequest request;
    request.command = *command;
    QStringList operands;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // After "--", and for a lone "-" or any word without a leading dash, the argument is an
        // operand; for example "connect -- -x" yields the endpoint "-x".
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            operands << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--json")) {
            request.json = true;
        } else if (*command == CliCommand::diagnose &&
                   (argument == QLatin1String("-o") || argument == QLatin1String("--output"))) {
            if (i + 1 >= arguments.size())
                return CliUsageError{QStringLiteral("option '%1' needs a file name").arg(argument)};
            // Takes the next argument as the file name even when it starts with a dash, so "-o -"
            // names a file called "-".
            request.output = arguments.at(++i);
        } else if (*command == CliCommand::diagnose && argument.startsWith(QLatin1String("--output="))) {
            // 9 is the length of "--output=".
            request.output = argument.mid(9);
            if (request.output.isEmpty())
                return CliUsageError{QStringLiteral("option '--output' needs a file name")};
        } else {
            return CliUsageError{QStringLiteral("unknown option '%1' for '%2'").arg(argument, word)};
        }
    }
    // connect takes one optional endpoint and every other command takes none, so "status x" is a
    // usage error.
    const qsizetype allowed = *command == CliCommand::connect ? 1 : 0;
    if (operands.size() > allowed)
        return CliUsageError{QStringLiteral("'%1' takes %2").arg(word, allowed ? QStringLiteral("at most one endpoint")
                                                                              : QStringLiteral("no argument"))};
    if (!operands.isEmpty())
        request.endpoint = operands.first();
    return request;
}

} // namespace tavo
