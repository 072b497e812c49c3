#pragma once

#include "app/app_container.h"

#include <boxstore/box_store.h>

#include <QString>

#include <memory>

namespace tavo {

// What start-up leaves running: the box store with its three open boxes and the container.
struct App {
    QString supportDirectory;
    std::unique_ptr<boxstore::BoxStore> store;
    std::unique_ptr<AppContainer> container;
};

// The names of the three boxes opened at start-up.
inline constexpr const char* kStartupBoxes[] = {"app_settings_box", "activity_records_box", "login_history_box"};

// Prepares the process: support directory, log file, logging, box store and its boxes, then the
// dependency container. Any failure (log file, a box that cannot be opened) is thrown and stops
// start-up. The window and the splash join here with the user interface, the device description
// and the stored sign-in record with the backend access.
std::unique_ptr<App> bootstrap();

} // namespace tavo
