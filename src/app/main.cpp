#include "app/bootstrap.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVO_VERSION));

    std::unique_ptr<tavo::App> app;
    try {
        app = tavo::bootstrap();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavo: start-up failed: %s\n", error.what());
        return 1;
    }
    return QCoreApplication::exec();
}
