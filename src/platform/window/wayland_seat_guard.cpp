#include "platform/window/wayland_seat_guard.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tavo {

namespace {

bool runsOnWayland() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return std::string_view(platform).starts_with("wayland");
    // Qt's own choice: Wayland when the session offers it.
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}

void onGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemoved};

// True when the compositor announces a seat, and when it cannot be asked (Qt then fails or falls
// back on its own).
bool compositorHasSeat() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return true;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat || !answered;
}

} // namespace

void avoidSeatlessWaylandInputMethod() {
    const char* chosen = std::getenv("QT_IM_MODULE");
    if ((chosen && *chosen) || !runsOnWayland() || compositorHasSeat())
        return;
    setenv("QT_IM_MODULE", "none", 1);
}

} // namespace tavo
