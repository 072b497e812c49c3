#include "app/command_line.h"

namespace tavo {

CommandLine::CommandLine(QStringList arguments) : arguments_(std::move(arguments)) {}

std::optional<int> CommandLine::answer(std::FILE* out) const {
    // The program name is not an option; the first informational option wins, as in GNU tools.
    for (qsizetype i = 1; i < arguments_.size(); ++i) {
        const QString& argument = arguments_.at(i);
        if (argument == QLatin1String("--"))
            break;
        QString text;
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
    return std::nullopt;
}

QString CommandLine::helpText() {
    return QStringLiteral("Usage: tavo [OPTION]...\n"
                          "TAVO Zero Trust desktop client: sign in, pick an access endpoint, connect.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n"
                          "\n"
                          "Qt's standard options (-platform NAME, -style NAME, ...) are accepted.\n"
                          "Starting tavo while it runs shows the running instance's window.\n"
                          "The tunnel is made by the tavo-daemon service, which only members of group\n"
                          "tavo may use; see tavo(1) and " TAVO_INSTALL_HELP ".\n");
}

QString CommandLine::versionText() {
    return QStringLiteral("tavo " TAVO_APP_VERSION "\n");
}

} // namespace tavo
