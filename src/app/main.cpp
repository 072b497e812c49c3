#include "app/bootstrap.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// Start-up runs inside the event loop (its reads are asynchronous); a failure ends the process.
QCoro::Task<void> start(std::unique_ptr<tavo::App>& app) {
    try {
        app = co_await tavo::bootstrap();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavo: start-up failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVO_APP_VERSION));

    std::unique_ptr<tavo::App> app;
    QTimer::singleShot(0, &application, [&app] { start(app); });
    return QCoreApplication::exec();
}
