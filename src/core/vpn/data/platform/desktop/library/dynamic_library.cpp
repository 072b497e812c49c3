#include "core/vpn/data/platform/desktop/library/dynamic_library.h"

#include <dlfcn.h>

namespace tavo::vpn {

namespace {
std::string lastError(const std::string& fallback) {
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}
} // namespace

std::shared_ptr<DynamicLibrary> DynamicLibrary::open(const QString& name) {
    const QByteArray path = name.toUtf8();
    // Never unloaded: libopenconnect's TLS set-up (openconnect_init_ssl) is process-wide with no
    // tear-down, so unloading it after each session would lose that state (~100 KB) every time.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        throw std::runtime_error(lastError("dlopen failed: " + path.toStdString()));
    return std::shared_ptr<DynamicLibrary>(new DynamicLibrary(handle, name));
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const {
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        throw std::runtime_error(lastError(std::string("symbol not found: ") + name));
    return address;
}

void* globalSymbol(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}

} // namespace tavo::vpn
