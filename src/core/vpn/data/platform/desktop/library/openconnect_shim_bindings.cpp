#include "core/vpn/data/platform/desktop/library/openconnect_shim_bindings.h"

#include "core/vpn/data/platform/desktop/library/dynamic_library.h"

#include <openconnect_shim.h>

#include <stdexcept>
#include <string>

namespace tavo::vpn {

namespace {
// Referencing one shim function keeps the linker from dropping the shim library as unneeded, so
// its symbols are always among the process's global ones.
[[maybe_unused]] volatile auto shimAnchor = &openconnect_shim_free_message;

void* required(const char* name) {
    void* address = globalSymbol(name);
    if (!address)
        throw std::runtime_error(std::string("progress shim function not found: ") + name);
    return address;
}
} // namespace

OpenConnectShimBindings OpenConnectShimBindings::bind() {
    OpenConnectShimBindings bindings;
    bindings.freeMessage_ = reinterpret_cast<void (*)(char*)>(required("openconnect_shim_free_message"));
    bindings.setProgressEvent_ =
        reinterpret_cast<void (*)(ProgressEvent)>(required("openconnect_shim_set_progress_event"));
    bindings.progress_ = required("openconnect_shim_progress");
    return bindings;
}

} // namespace tavo::vpn
