// The running app's session-bus interface and the `tavo COMMAND` command line against it: a real
// dbus-daemon started by the test, the app core over real box files and the reference backend on
// a loopback port, the interface exported as the app exports it, and the real tavo program as the
// client, run as a user runs it (no display). Connecting through a real gateway is the desktop
// stack test's; here the daemon socket answers nobody, which is one of the documented errors.
#include "app/dbus/client_bus_service.h"
#include "app/diagnostics/diagnostics_exporter.h"
#include "app/diagnostics/diagnostics_report.h"
#include "support/app_fixture.h"
#include "support/private_bus.h"
#include "support/properties_watcher.h"
#include "support/reference_backend.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <archive.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cstring>

namespace tavo {
namespace {

using test::AppFixture;

// The bus name the app takes and the tavo program looks up.
const QString kService = QStringLiteral(TAVO_BUNDLE_ID);

// A finished program's exit status and both output streams; json() parses standard output and
// yields a null document when it is not JSON.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

class ClientBus : public AppFixture {
protected:
    // The private bus starts first, then the container is built and pointed at the reference
    // backend. The app connection takes the well-known name before the service registers its
    // object. The service gets the container's holders, a callback counting ShowWindow requests,
    // and one producing the diagnostics archive.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(bus_.start());

        makeContainer();
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        QDBusConnection app = bus_.connect(QStringLiteral("app"));
        ASSERT_TRUE(app.isConnected());
        ASSERT_TRUE(app.registerService(kService));
        report_ = std::make_unique<DiagnosticsReport>(*container, dir.path());
        service_ = std::make_unique<ClientBusService>(
            ClientBusService::Inputs{container->auth, container->account, container->accessEndpoints,
                                     container->vpnNotifier, container->vpn.adapter(), container->toast,
                                     [this] { ++windowShown_; }, [this] { return report_->archive(); }},
            app);
        ASSERT_TRUE(service_->registerOnBus());
    }

    // Waits for gRPC calls and latency probes to end, then drops the service before the bus and
    // the container last, since the service refers to the container's holders.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        // The latency probes a command started end before the holders they resume go.
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->accessEndpoints.probesInProgress().isEmpty(); }, 15000));
        service_.reset();
        bus_.stop();
        container.reset();
    }

    // Runs a program on the test's bus without a display, serving the bus meanwhile.
    Outcome runOnBus(const QString& program, const QStringList& arguments, QString busAddress = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress.isEmpty() ? bus_.address() : busAddress);
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            << program.toStdString() << ' ' << arguments.join(QLatin1Char(' ')).toStdString();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    Outcome tavo(const QStringList& arguments) { return runOnBus(QStringLiteral(TAVO_APP_EXE), arguments); }

    // Phone code sign-in through the container, with the code taken from the reference backend's
    // log.
    void signIn() {
        test::wait(container->authRepository.requestLoginOtpByPhone(QStringLiteral("+86"), QStringLiteral("13800138000")));
        test::wait(container->auth.loginWithOtp(
            QStringLiteral("+8613800138000"), backend.codeFromLog(QStringLiteral("sign-in code for +8613800138000"))));
        ASSERT_TRUE(container->auth.isSignedIn());
    }

    // Reads a gzip tar and returns entry names in order, appending each entry's content as UTF-8
    // to allText; an archive that cannot be opened gives an empty list and leaves allText
    // unchanged.
    static QStringList archiveEntries(const QString& path, QString* allText) {
        QStringList names;
        struct archive* reader = archive_read_new();
        archive_read_support_filter_gzip(reader);
        archive_read_support_format_tar(reader);
        if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 16384) != ARCHIVE_OK) {
            archive_read_free(reader);
            return names;
        }
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            names << QString::fromUtf8(archive_entry_pathname(entry));
            // Each entry is read whole into a buffer sized from its header.
            QByteArray data(qsizetype(archive_entry_size(entry)), '\0');
            archive_read_data(reader, data.data(), size_t(data.size()));
            *allText += QString::fromUtf8(data);
        }
        archive_read_free(reader);
        return names;
    }

    test::ReferenceBackend backend;
    // Any user may connect: the test checks that the app, not the bus, refuses other users.
    test::PrivateBus bus_{test::PrivateBus::Users::everyone};
    std::unique_ptr<DiagnosticsReport> report_;
    std::unique_ptr<ClientBusService> service_;
    // How many times ShowWindow reached the window callback.
    int windowShown_ = 0;
};

// Every method, property and signal name in the documented XML must appear in the introspection
// output; requiring at least 14 keeps an empty or unreadable file from passing with nothing
// checked.
TEST_F(ClientBus, IntrospectionShowsTheDocumentedInterface) {
    const Outcome introspect = runOnBus(QStringLiteral("gdbus"), {QStringLiteral("introspect"), QStringLiteral("--session"),
                                                              QStringLiteral("--dest"), kService, QStringLiteral("--object-path"),
                                                              QStringLiteral("/com/tavo/Client")});
    ASSERT_EQ(introspect.exitCode, 0) << introspect.err.toStdString();
    QFile xml(QStringLiteral(TAVO_CLIENT_BUS_XML));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString documented = QString::fromUtf8(xml.readAll());
    static const QRegularExpression member(QStringLiteral(R"re(<(method|property|signal) name="(\w+)")re"));
    int members = 0;
    for (const QRegularExpressionMatch& match : member.globalMatch(documented)) {
        ++members;
        EXPECT_TRUE(introspect.out.contains(match.captured(2))) << "missing " << match.captured(2).toStdString();
    }
    EXPECT_GE(members, 14);
    EXPECT_TRUE(introspect.out.contains(QStringLiteral("interface com.tavo.Client1")));
    EXPECT_TRUE(introspect.out.contains(QStringLiteral("readonly a(ssssx) Endpoints")));
}

// Signed out, status still succeeds and reports signedIn false, while connect and endpoints both
// exit with 4 and the same message.
TEST_F(ClientBus, SignedOutEveryCommandSaysSoWithItsOwnExitStatus) {
    const Outcome status = tavo({QStringLiteral("status"), QStringLiteral("--json")});
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    EXPECT_EQ(status.json().object().value(QStringLiteral("signedIn")), QJsonValue(false));
    EXPECT_EQ(status.json().object().value(QStringLiteral("stateText")), QJsonValue(QStringLiteral("未连接")));

    for (const QStringList& command : {QStringList{QStringLiteral("connect"), QStringLiteral("测试网关")},
                                       QStringList{QStringLiteral("endpoints")}}) {
        const Outcome run = tavo(command);
        EXPECT_EQ(run.exitCode, 4) << command.join(' ').toStdString() << run.err.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("tavo: 未登录\n"));
    }
}

TEST_F(ClientBus, SignedInListsEndpointsAndRefusesWhatCannotBeConnected) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    const Outcome endpoints = tavo({QStringLiteral("endpoints"), QStringLiteral("--json")});
    ASSERT_EQ(endpoints.exitCode, 0) << endpoints.err.toStdString();
    const QJsonArray list = endpoints.json().array();
    ASSERT_EQ(list.size(), 3) << endpoints.out.toStdString();
    EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("测试网关"));
    EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("ep-lab-1"));

    struct Case {
        QStringList arguments;
        int exitCode;
        QString text;
    };
    // Selection problems exit with 5 and an unavailable daemon with 6; with --json, standard
    // output also carries the error name DaemonNotReady.
    const Case cases[] = {
        {{QStringLiteral("connect")}, 5, QStringLiteral("请先选择一个网络接入点")},
        {{QStringLiteral("connect"), QStringLiteral("没有这个接入点")}, 5, QStringLiteral("未找到接入点：没有这个接入点")},
        // The daemon socket answers nobody: the readiness check's advice, as the toast shows it.
        {{QStringLiteral("connect"), QStringLiteral("测试网关")}, 6, QStringLiteral("服务不可用")},
        {{QStringLiteral("connect"), QStringLiteral("ep-lab-2"), QStringLiteral("--json")}, 6, QStringLiteral("服务不可用")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = tavo(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // Only the start is compared, since the message may continue after this text.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("tavo: ") + c.text)) << run.err.toStdString();
        if (c.arguments.contains(QStringLiteral("--json"))) {
            EXPECT_EQ(run.json().object().value(QStringLiteral("error")).toString(), QStringLiteral("DaemonNotReady"));
        }
    }
    // The attempt went through the same holders as the window's: the endpoint named is selected
    // and the failure is in the activity log.
    EXPECT_EQ(container->accessEndpoints.state().value()->selectedEndpointId, QStringLiteral("ep-lab-2"));
    EXPECT_EQ(container->vpnNotifier.state(), vpn::VpnState::idle);
    waitForActivityFlush();
    EXPECT_TRUE(activityTexts().filter(QStringLiteral("连接接入点")).size() >= 2) << activityTexts().join('\n').toStdString();
}

TEST_F(ClientBus, WhileAnAttemptIsUnderWayConnectIsRefusedAndDisconnectEndsIt) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // A daemon socket that takes the connection and never answers: the readiness check waits.
    const QByteArray socketPath = QFile::encodeName(dir.filePath(QStringLiteral("no-daemon.sock")));
    // A socket that listens but never accepts: the kernel queues the connection and nothing
    // answers, so the readiness check keeps waiting.
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // No terminator is copied; the zero-initialised address provides it, so the path must be
    // shorter than sun_path.
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    // The attempt is started but not awaited, so it stays in connecting while the commands below
    // run.
    QCoro::Task<void> attempt = container->vpnNotifier.connect(QStringLiteral("ep-lab-1"));
    ASSERT_EQ(container->vpnNotifier.state(), vpn::VpnState::connecting);

    // A connect during an attempt exits with 1 and the in-progress message.
    const Outcome refused = tavo({QStringLiteral("connect"), QStringLiteral("测试网关")});
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_EQ(refused.err, QStringLiteral("tavo: 正在连接中，请稍候...\n"));

    // Disconnect ends the attempt, exits 0 and prints the resulting state as its last line.
    const Outcome ended = tavo({QStringLiteral("disconnect")});
    EXPECT_EQ(ended.exitCode, 0) << ended.err.toStdString();
    EXPECT_EQ(ended.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).last(), QStringLiteral("状态：未连接")) << ended.out.toStdString();
    EXPECT_EQ(container->vpnNotifier.state(), vpn::VpnState::idle);

    // The waiting check ends with the socket.
    ::close(listener);
    test::wait(std::move(attempt));
    EXPECT_EQ(container->vpnNotifier.state(), vpn::VpnState::idle);
}

// The watcher listens on its own bus connection; signing in must announce SignedIn true through
// PropertiesChanged within 10 s.
TEST_F(ClientBus, PropertyChangesAreAnnouncedAndShowWindowReachesTheWindow) {
    QDBusConnection watcherBus = bus_.connect(QStringLiteral("watcher"));
    test::PropertiesWatcher watcher;
    ASSERT_TRUE(watcherBus.connect(kService, QStringLiteral("/com/tavo/Client"),
                                   QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                                   &watcher, SLOT(changed(QString, QVariantMap, QStringList))));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(watcher.changes.cbegin(), watcher.changes.cend(),
                           [](const QVariantMap& c) { return c.value(QStringLiteral("SignedIn")) == QVariant(true); });
    }, 10000));

    // The show command must reach the window callback exactly once.
    const Outcome show = tavo({QStringLiteral("show")});
    EXPECT_EQ(show.exitCode, 0) << show.err.toStdString();
    EXPECT_EQ(windowShown_, 1);

    // A command makes the lists load as a screen would: the account's name arrives as a change.
    const Outcome status = tavo({QStringLiteral("status"), QStringLiteral("--json")});
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    EXPECT_EQ(status.json().object().value(QStringLiteral("signedIn")), QJsonValue(true));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(watcher.changes.cbegin(), watcher.changes.cend(), [](const QVariantMap& c) {
            return !c.value(QStringLiteral("AccountName")).toString().isEmpty();
        });
    }, 10000));
}

// Three exit-3 cases: the name held with no object registered, the name released, and a bus
// address where no socket exists.
TEST_F(ClientBus, WithoutTheAppOrWithoutABusTheCommandsSayItIsNotRunning) {
    // The name is held but the interface is not there yet: an app still starting.
    service_.reset();
    const Outcome starting = tavo({QStringLiteral("status")});
    EXPECT_EQ(starting.exitCode, 3);
    EXPECT_EQ(starting.err, QStringLiteral("tavo: TAVO 未运行或尚未启动完成\n"));
    // The named connection is the one SetUp opened as "app".
    ASSERT_TRUE(QDBusConnection(QStringLiteral("app")).unregisterService(kService));
    const Outcome noApp = tavo({QStringLiteral("status")});
    EXPECT_EQ(noApp.exitCode, 3);
    EXPECT_EQ(noApp.err, QStringLiteral("tavo: TAVO 未运行\n"));
    const Outcome noBus = runOnBus(QStringLiteral(TAVO_APP_EXE), {QStringLiteral("disconnect")},
                               QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    EXPECT_EQ(noBus.exitCode, 3);
}

// Needs root to drop to uid and gid 65534; gdbus then calls ShowWindow as that user, the app
// answers with its AccessDenied error, and the window callback is never reached.
TEST_F(ClientBus, AnotherUserIsRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to call as another user";
    const Outcome run = runOnBus(QStringLiteral("setpriv"),
                             {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"),
                              QStringLiteral("--dest"), kService, QStringLiteral("--object-path"),
                              QStringLiteral("/com/tavo/Client"), QStringLiteral("--method"),
                              QStringLiteral("com.tavo.Client1.ShowWindow")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("com.tavo.Client1.Error.AccessDenied"))) << run.err.toStdString();
    EXPECT_EQ(windowShown_, 0);
}

// The relative output name resolves against the working directory, and the printed path is the
// full one. The archive must be unreadable to group and others, hold the listed entries, and
// include the Qt version, the idle state and the sign-in activity but neither token.
TEST_F(ClientBus, DiagnoseWritesTheArchiveWithoutTheSignInTokens) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    const AuthInfo auth = *container->auth.currentAuthInfo();
    waitForActivityFlush();
    const Outcome run = tavo({QStringLiteral("diagnose"), QStringLiteral("-o"), QStringLiteral("report.tar.gz")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = dir.filePath(QStringLiteral("report.tar.gz"));
    EXPECT_TRUE(run.out.contains(path)) << run.out.toStdString();
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    QString text;
    const QStringList names = archiveEntries(path, &text);
    for (const char* name : {"versions.txt", "readiness.txt", "connection.txt", "network.txt", "daemon-journal.txt",
                             "settings.txt", "activity.log"})
        EXPECT_TRUE(names.contains(QStringLiteral("tavo-diagnostics/") + QLatin1String(name))) << name;
    EXPECT_TRUE(text.contains(QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(text.contains(QStringLiteral("state: idle")));
    EXPECT_TRUE(text.contains(QStringLiteral("登录成功"))) << "the activity log";
    for (const QString& secret : {auth.accessToken, auth.refreshToken}) {
        // A token that is empty would make the contains check below fail for every text, so both
        // must be non-empty first.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(text.contains(secret));
    }
}

// Each completion runs bash with the system completion script and the app's completion file ($1),
// puts the program's folder ($2) first on PATH so _tavo can ask the running app for endpoints,
// sets the COMP_ variables as bash does at a Tab, and prints COMPREPLY one per line, sorted for
// comparison.
TEST_F(ClientBus, BashCompletionOffersCommandsOptionsAndTheRunningAppsEndpoints) {
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        GTEST_SKIP() << "bash-completion is not installed";
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Completes the words given (the last one being typed) as bash does at a Tab.
    auto complete = [this](const QString& words) {
        const QString script = QStringLiteral(
            "source /usr/share/bash-completion/bash_completion; source \"$1\"; PATH=\"$(dirname \"$2\"):$PATH\"; "
            "COMP_WORDS=(tavo %1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
            "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; _tavo; printf '%s\\n' \"${COMPREPLY[@]}\"")
                                   .arg(words);
        const Outcome run = runOnBus(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"),
                                                              QStringLiteral(TAVO_COMPLETION), QStringLiteral(TAVO_APP_EXE)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList offered = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        offered.sort();
        return offered;
    };
    // "''" completes an empty word, so every command is offered.
    EXPECT_EQ(complete(QStringLiteral("''")), (QStringList{"connect", "diagnose", "disconnect", "endpoints", "show", "status"}));
    EXPECT_EQ(complete(QStringLiteral("dis")), (QStringList{"disconnect"}));
    EXPECT_EQ(complete(QStringLiteral("diagnose --")), (QStringList{"--json", "--output"}));
    // Endpoint names and ids are both completed from the running app's list.
    EXPECT_EQ(complete(QStringLiteral("connect 测试")), (QStringList{"测试网关"}));
    EXPECT_EQ(complete(QStringLiteral("connect ep-gz")), (QStringList{"ep-gz-1"}));
}

// The exporter suggests a tavo-diagnostics-*.tar.gz name, replaces an existing file with a
// restricted-permission archive and shows one success toast with the path; saving into a missing
// folder returns false with one error toast.
TEST_F(ClientBus, TheSettingsExportSavesTheSameArchiveAndSaysWhereOrWhyNot) {
    DiagnosticsExporter exporter(*report_, container->toast);
    EXPECT_TRUE(exporter.suggestedFile().fileName().startsWith(QStringLiteral("tavo-diagnostics-")));
    EXPECT_TRUE(exporter.suggestedFile().fileName().endsWith(QStringLiteral(".tar.gz")));

    const QString path = dir.filePath(QStringLiteral("from-settings.tar.gz"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file the chooser asked to replace");
    old.close();
    toasts.shown.clear();
    ASSERT_TRUE(test::wait(exporter.saveTo(path)));
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), 0);
    QString text;
    EXPECT_TRUE(archiveEntries(path, &text).contains(QStringLiteral("tavo-diagnostics/versions.txt")));
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown.first().kind, ToastKind::success);
    EXPECT_EQ(toasts.shown.first().title, QStringLiteral("诊断信息已导出"));
    EXPECT_EQ(toasts.shown.first().description, path);

    toasts.shown.clear();
    EXPECT_FALSE(test::wait(exporter.saveTo(dir.filePath(QStringLiteral("no-such-folder/x.tar.gz")))));
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown.first().kind, ToastKind::error);
    EXPECT_EQ(toasts.shown.first().title, QStringLiteral("导出失败"));
}

} // namespace
} // namespace tavo
