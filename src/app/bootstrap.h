#pragma once

#include "app/app_container.h"
#include "core/device/linux_device_info_source.h"

#include <boxstore/box_store.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tavo {

// What start-up leaves running: the box store with its three open boxes, the services read
// before the container, and the container. Members go in reverse order.
struct App {
    QString supportDirectory;
    std::unique_ptr<boxstore::BoxStore> store;
    std::unique_ptr<SecureStorageService> secureStorage;
    std::unique_ptr<LinuxDeviceInfoSource> deviceInfoSource;
    std::unique_ptr<DeviceInfoService> deviceInfoService;
    std::unique_ptr<AppContainer> container;
};

// The names of the three boxes opened at start-up.
inline constexpr const char* kStartupBoxes[] = {"app_settings_box", "activity_records_box", "login_history_box"};

// Registers the record adapters with `store` and opens the three start-up boxes.
void openStartupBoxes(boxstore::BoxStore& store);

// Prepares the process: support directory, the window (`initDesktopWindow`, shown before the
// stores open), log file, logging, box store and its boxes, the device description and the
// stored sign-in record (read side by side), then the dependency container. Any failure but
// reading the stored sign-in (window, log file, a box that cannot be opened, the device
// description) is thrown and stops start-up.
QCoro::Task<std::unique_ptr<App>> bootstrap(std::function<QCoro::Task<void>()> initDesktopWindow = {});

} // namespace tavo
