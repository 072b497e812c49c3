#pragma once

namespace tavo::vpn {

// The progress shim's functions, bound by name from the process's global symbols (the shim
// library is linked by the app). On Linux a dlopen handle of libopenconnect only searches that
// library's own dependencies, so both the owner and the worker bind from the global scope.
class OpenConnectShimBindings {
public:
    using ProgressEvent = void (*)(int level, char* message);

    // Throws std::runtime_error when a shim function is missing.
    static OpenConnectShimBindings bind();

    void free_message(char* message) const { freeMessage_(message); }
    void (*free_message_function() const)(char*) { return freeMessage_; }
    void set_progress_event(ProgressEvent event) const { setProgressEvent_(event); }
    // The address of openconnect_shim_progress, libopenconnect's progress callback; never called here.
    void* progressAddress() const { return progress_; }

private:
    void (*freeMessage_)(char*) = nullptr;
    void (*setProgressEvent_)(ProgressEvent) = nullptr;
    void* progress_ = nullptr;
};

} // namespace tavo::vpn
