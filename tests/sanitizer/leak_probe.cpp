// The sanitizer build's check of its own leak suppressions: this program leaves memory that the
// D-Bus library allocated and never gets back (as the bus connections it keeps until the process
// ends) and, with --leak, loses memory in a function of ours called from Qt's event loop. The
// suppressions the program carries must hide the first and report the second.
#include <QGuiApplication>
#include <QTimer>

#include <cstring>
#include <dlfcn.h>

namespace {

void* volatile lastBlock = nullptr;

// Loaded at run time, as Qt does: the program needs no D-Bus headers.
bool leakFromTheDBusLibrary() {
    using NewMethodCall = void* (*)(const char*, const char*, const char*, const char*);
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW);
    const auto newMethodCall =
        library ? reinterpret_cast<NewMethodCall>(dlsym(library, "dbus_message_new_method_call")) : nullptr;
    if (!newMethodCall)
        return false;
    lastBlock = newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
    lastBlock = nullptr;
    return true;
}

__attribute__((noinline)) void leakFromOurCode() {
    lastBlock = new char[4096];
    lastBlock = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const bool leak = argc > 1 && std::strcmp(argv[1], "--leak") == 0;
    QGuiApplication app(argc, argv);
    if (!leakFromTheDBusLibrary())
        return 3;
    QTimer::singleShot(0, &app, [&app, leak] {
        if (leak)
            leakFromOurCode();
        app.quit();
    });
    return app.exec();
}
