#include "app/bootstrap.h"

#include "app/record_adapters.h"
#include "core/logging/app_logger.h"
#include "platform/autostart/xdg_autostart_channel.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <stdexcept>

namespace tavo {

namespace {

QString supportDirectory() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        throw std::runtime_error("cannot create the application data directory " + path.toStdString());
    return path;
}

} // namespace

std::unique_ptr<App> bootstrap() {
    auto app = std::make_unique<App>();
    app->supportDirectory = supportDirectory();

    initDesktopLogFile(app->supportDirectory);
    std::fprintf(stderr, "appSupportDir: %s\n", qPrintable(app->supportDirectory));
    configureLogging();

    app->store = std::make_unique<boxstore::BoxStore>(app->supportDirectory.toStdString());
    app->store->setDiagnosticHandler([](const std::string& note) {
        AppLogger::forName(QStringLiteral("BoxStore")).warn(QString::fromStdString(note));
    });
    registerRecordAdapters(*app->store);
    for (const char* box : kStartupBoxes)
        app->store->openBox(box);

    app->container = std::make_unique<AppContainer>(*app->store, std::make_unique<XdgAutostartChannel>());
    return app;
}

} // namespace tavo
