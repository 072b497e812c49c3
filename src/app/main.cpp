#include "app/bootstrap.h"
#include "app/command_line.h"
#include "app/dbus/client_bus_service.h"
#include "app/diagnostics/diagnostics_exporter.h"
#include "app/diagnostics/diagnostics_report.h"
#include "app/my_app.h"
#include "app/quick_desktop_window.h"
#include "app/toolkit_translations.h"
#include "core/logging/app_logger.h"
#include "platform/single_instance/single_instance_guard.h"
#include "platform/window/termination_listener.h"
#include "platform/window/wayland_seat_guard.h"
#include "platform/window/window_lifecycle_channel.h"

#include <QApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <exception>

Q_IMPORT_QML_PLUGIN(Tavo_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_SplashPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_EndpointsPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_LogsPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_SettingsPlugin)

namespace {

struct Running {
    tavo::WindowLifecycleChannel lifecycleChannel;
    std::unique_ptr<tavo::TerminationListener> terminationListener;
    std::unique_ptr<tavo::MyApp> ui;
    std::unique_ptr<tavo::App> app;
    std::unique_ptr<tavo::DiagnosticsReport> diagnostics;
    std::unique_ptr<tavo::DiagnosticsExporter> exporter;
    std::unique_ptr<tavo::ClientBusService> bus;
};

void showWindow(Running& running) {
    if (running.ui && running.ui->window()) {
        running.ui->window()->show();
        running.ui->window()->focus();
    }
}

// The session bus interface and the diagnostics export, over the same state holders as the screens.
void exportOnSessionBus(Running& running) {
    tavo::AppContainer& c = *running.app->container;
    running.diagnostics = std::make_unique<tavo::DiagnosticsReport>(c, running.app->supportDirectory);
    running.exporter = std::make_unique<tavo::DiagnosticsExporter>(*running.diagnostics, c.toast);
    running.ui->setDiagnostics(running.exporter.get());
    running.bus = std::make_unique<tavo::ClientBusService>(tavo::ClientBusService::Inputs{
        c.auth, c.account, c.accessEndpoints, c.vpnNotifier, c.vpn.adapter(), c.toast, [&running] { showWindow(running); },
        [&running] { return running.diagnostics->archive(); }});
    running.bus->registerOnBus();
}

// Start-up runs inside the event loop (its reads are asynchronous); a failure ends the process.
QCoro::Task<void> start(Running& running) {
    try {
        running.ui = std::make_unique<tavo::MyApp>(running.lifecycleChannel);
        std::function<QCoro::Task<void>()> initDesktopWindow = [&running] { return running.ui->initDesktopWindow(); };
        running.app = co_await tavo::bootstrap(std::move(initDesktopWindow));
        running.ui->start(*running.app->container);
        running.app->container->tellWhereSecretsAreKept();
        exportOnSessionBus(running);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavo: start-up failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

// Qt Quick sizes its texture atlas after the window (2048 × 1024 pixels for ours, 8 MiB; four
// times that on a 4K screen) and allocates all of it for the first small image. Our icons fit in
// a far smaller one; larger pictures get textures of their own, as they do anyway.
void limitTextureAtlas() {
    for (const char* name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "512");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Answered before any GUI object exists: they must work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> code = tavo::CommandLine(arguments).answer(stdout))
        return *code;

    tavo::avoidSeatlessWaylandInputMethod();
    limitTextureAtlas();
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVO_APP_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TAVO_BUNDLE_ID));
    // A tray app: the window only hides, quitting is explicit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    tavo::ToolkitTranslations toolkitTexts;
    toolkitTexts.install(application);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    tavo::SingleInstanceGuard instance;
    if (instance.claim() == tavo::SingleInstanceGuard::Role::second)
        return 0;

    Running running;
    // Quit requests before the window service listens end the process at once: no session yet.
    running.lifecycleChannel.setMethodCallHandler([](const QString&) -> QCoro::Task<QVariant> {
        QCoreApplication::exit(0);
        co_return QVariant();
    });
    running.terminationListener = std::make_unique<tavo::TerminationListener>(running.lifecycleChannel);
    QObject::connect(&instance, &tavo::SingleInstanceGuard::activationRequested, &application,
                     [&running](const QString& token) {
        // Qt's Wayland window takes the token from here when it asks to be activated.
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        tavo::AppLogger::forName(QStringLiteral("SingleInstance"))
            .info(token.isEmpty() ? QStringLiteral("A later start asked to show the window")
                                  : QStringLiteral("A later start asked to show the window, with an activation token"));
        showWindow(running);
    });
    QTimer::singleShot(0, &application, [&running] { start(running); });
    const int code = QCoreApplication::exec();
    // The screens and the bus go before the container they read.
    running.bus.reset();
    running.ui.reset();
    running.exporter.reset();
    running.app.reset();
    return code;
}
