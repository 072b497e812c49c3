/*
 * Runs start-up in order: it makes the data directory, lets the caller show the window, sets up
 * logging, opens the box store, builds the platform services, reads the device description and the
 * stored sign-in concurrently, then hands everything to AppContainer. Each object is kept in App
 * so that it outlives whatever borrows it.
 */
#include "app/bootstrap.h"

#include "app/record_adapters.h"
#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/logging/app_logger.h"
#include "platform/autostart/xdg_autostart_channel.h"
#include "platform/daemon/daemon_host_channel.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <stdexcept>

namespace tavo {

namespace {

// An empty location or a failed mkpath throws, which stops start-up before anything else is
// created.
QString supportDirectory() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        throw std::runtime_error("cannot create the application data directory " + path.toStdString());
    return path;
}

void openBoxes(App& app) {
    // The store lives in App, so the boxes opened through it stay valid for as long as the
    // container that uses them.
    app.store = std::make_unique<boxstore::BoxStore>(app.supportDirectory.toStdString());
    app.store->setDiagnosticHandler([](const std::string& note) {
        AppLogger::forName(QStringLiteral("BoxStore")).warn(QString::fromStdString(note));
    });
    openStartupBoxes(*app.store);
}

} // namespace

void openStartupBoxes(boxstore::BoxStore& store) {
    // Adapters are registered first, so each box is opened with its record adapters already known.
    registerRecordAdapters(store);
    for (const char* box : kStartupBoxes)
        store.openBox(box);
}

QCoro::Task<std::unique_ptr<App>> bootstrap(std::function<QCoro::Task<void>()> initDesktopWindow) {
    auto app = std::make_unique<App>();
    app->supportDirectory = supportDirectory();
    if (initDesktopWindow) {
        // The window is awaited before the log file and the stores, so a failure there throws
        // before any of them is opened.
        QCoro::Task<void> windowShown = initDesktopWindow();
        co_await std::move(windowShown);
    }

    initDesktopLogFile(app->supportDirectory);
    std::fprintf(stderr, "appSupportDir: %s\n", qPrintable(app->supportDirectory));
    configureLogging();

    openBoxes(*app);

    app->secureStorage = std::make_unique<SecureStorageService>();
    app->deviceInfoSource = std::make_unique<LinuxDeviceInfoSource>();
    app->deviceInfoService = std::make_unique<DeviceInfoService>(*app->deviceInfoSource, *app->secureStorage);
    // Both reads start here and run side by side; a failing sign-in read means "signed out".
    auto deviceInfoRead = app->deviceInfoService->getDeviceInfo();
    auto authInfoRead = loadStoredAuthInfo(*app->secureStorage);
    DeviceInfo deviceInfo = co_await std::move(deviceInfoRead);
    std::optional<AuthInfo> preloaded = co_await std::move(authInfoRead);

    app->container = std::make_unique<AppContainer>(
        *app->store,
        StartupServices{*app->secureStorage, *app->deviceInfoService, std::move(deviceInfo), std::move(preloaded),
                        std::make_unique<XdgAutostartChannel>(), std::make_shared<DaemonHostChannel>()});
    co_return app;
}

} // namespace tavo
