// tavo-devbackend: the reference backend for the demo and the tests.

#include "dev_backend_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

using tavo::devbackend::DevBackendOptions;
using tavo::devbackend::DevBackendServer;

namespace {

// Returns the fallback when the option was not given. Otherwise the value must be a whole number
// above zero: "abc" fails toInt and "0" fails the check. Either one prints a message naming the
// option's first name and ends the process with status 2.
int secondsOption(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback) {
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value <= 0) {
        std::fprintf(stderr, "--%s needs a positive number of seconds\n", qPrintable(option.names().constFirst()));
        std::exit(2);
    }
    return value;
}

} // namespace

// Exit status is 2 for a bad --port or seconds value, 1 when the server cannot start, and 0 after
// SIGINT or SIGTERM has stopped it.
int main(int argc, char* argv[]) {
    // SIGINT and SIGTERM are taken by sigwait below; block them before gRPC starts its threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask set here is inherited by every thread created afterwards, including gRPC's. A stop
    // signal therefore stays pending until sigwait takes it, and is not delivered to a server
    // thread or left to its default action of killing the process. This must happen before
    // server.start().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavo-devbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("TAVO reference backend (gRPC)"));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default 50051)."),
                                  QStringLiteral("port"), QStringLiteral("50051"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("JSON data file; seeded when missing."),
                                  QStringLiteral("file"), QStringLiteral("devbackend-data.json"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate (TLS with --tls-key)."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key."), QStringLiteral("file"));
    const QCommandLineOption accessTtl(QStringLiteral("access-ttl"),
                                       QStringLiteral("Access token lifetime (default 900)."),
                                       QStringLiteral("seconds"));
    const QCommandLineOption refreshTtl(QStringLiteral("refresh-ttl"),
                                        QStringLiteral("Refresh token lifetime (default 604800)."),
                                        QStringLiteral("seconds"));
    const QCommandLineOption credentialTtl(QStringLiteral("credential-ttl"),
                                           QStringLiteral("One-time VPN credential lifetime (default 300)."),
                                           QStringLiteral("seconds"));
    const QCommandLineOption ocserv(QStringLiteral("ocserv-passwd"),
                                    QStringLiteral("ocserv plain password file to append one-time credentials to."),
                                    QStringLiteral("file"));
    const QCommandLineOption logCalls(QStringLiteral("log-calls"),
                                      QStringLiteral("Print \"call <method>\" for every call received (tests)."));
    const QCommandLineOption latestVersion(
        QStringLiteral("latest-version"),
        QStringLiteral("Announce this version as the latest for platform linux (stored in the data file)."),
        QStringLiteral("version"));
    const QCommandLineOption minimumVersion(QStringLiteral("minimum-version"),
                                            QStringLiteral("Clients older than this must update (platform linux)."),
                                            QStringLiteral("version"));
    const QCommandLineOption releaseNotes(QStringLiteral("release-notes"),
                                          QStringLiteral("Release notes of the latest version (platform linux)."),
                                          QStringLiteral("text"));
    const QCommandLineOption updateUrl(QStringLiteral("update-url"),
                                       QStringLiteral("Download address of the latest version (platform linux)."),
                                       QStringLiteral("url"));
    parser.addOptions({host, port, data, cert, key, accessTtl, refreshTtl, credentialTtl, ocserv, logCalls,
                       latestVersion, minimumVersion, releaseNotes, updateUrl});
    // process() handles --help and parse errors itself by printing and exiting, so the code below
    // only sees options that parsed.
    parser.process(app);

    DevBackendOptions options;
    options.host = parser.value(host);
    bool portOk = false;
    options.port = parser.value(port).toInt(&portOk);
    // Port 0 passes the check on purpose: the server then binds a port it chooses, readable
    // afterwards through port().
    if (!portOk || options.port < 0 || options.port > 65535) {
        std::fprintf(stderr, "--port needs a number from 0 to 65535\n");
        return 2;
    }
    options.dataFile = parser.value(data);
    options.tlsCertFile = parser.value(cert);
    options.tlsKeyFile = parser.value(key);
    // The fallbacks match the help texts: 900 s is 15 minutes, and 7 * 24 * 3600 is 604800 s, one
    // week.
    options.accessTtl = std::chrono::seconds(secondsOption(parser, accessTtl, 900));
    options.refreshTtl = std::chrono::seconds(secondsOption(parser, refreshTtl, 7 * 24 * 3600));
    options.credentialTtl = std::chrono::seconds(secondsOption(parser, credentialTtl, 300));
    options.ocservPasswdFile = parser.value(ocserv);
    // The Linux release entry is set only when at least one of the four options was given. The
    // options that were not given contribute empty strings, and those fields keep their stored
    // value.
    if (parser.isSet(latestVersion) || parser.isSet(minimumVersion) || parser.isSet(releaseNotes) ||
        parser.isSet(updateUrl))
        options.linuxRelease =
            tavo::devbackend::VersionRecord{parser.value(latestVersion), parser.value(minimumVersion),
                                            parser.value(updateUrl), parser.value(releaseNotes)};
    if (parser.isSet(logCalls))
        options.callSink = [](const std::string& method, const DevBackendOptions::Metadata&) {
            std::fprintf(stderr, "call %s\n", method.c_str());
        };

    // The options are moved into the server, so they must not be used after this line.
    DevBackendServer server(std::move(options));
    try {
        // start throws std::runtime_error when the data file, TLS files or port cannot be used. It
        // is reported here as a single line on stderr.
        server.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavo-devbackend: %s\n", e.what());
        return 1;
    }

    int signal = 0;
    // sigwait returns once either blocked signal arrives. Which one arrived does not matter, as
    // both lead to the same shutdown.
    sigwait(&stopSignals, &signal);
    server.shutdown();
    return 0;
}
