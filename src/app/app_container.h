#pragma once

#include "app/shell/app_toast.h"
#include "core/desktop/launch_at_startup_service.h"
#include "core/state/state_container.h"
#include "features/logs/application/activities_notifier.h"
#include "features/logs/application/activity_recorder.h"
#include "features/logs/data/datasources/activity_local_data_source.h"
#include "features/logs/data/repositories/activity_repository_impl.h"
#include "features/settings/application/app_settings_notifier.h"
#include "features/settings/data/datasources/app_settings_local_data_source.h"
#include "features/settings/data/repositories/app_settings_repository_impl.h"
#include "platform/host_channel.h"

#include <memory>

namespace tavo::boxstore {
class BoxStore;
}

namespace tavo {

// The one dependency container: every state holder and shared service of the app, created at
// start-up over the opened boxes and kept until the process exits. Members are declared in
// dependency order, so each is built after what it uses and destroyed before it.
class AppContainer {
public:
    // `settingsChannel` is the host's settings channel (login items).
    AppContainer(boxstore::BoxStore& store, std::unique_ptr<HostChannel> settingsChannel,
                 RetryPolicy retryPolicy = {});

    StateContainer state;
    AppToast toast;
    ActivityRecorder activityRecorder;

    ActivityLocalDataSource activityLocalDataSource;
    ActivityRepositoryImpl activityRepository;
    ActivitiesNotifier activities;

    std::unique_ptr<HostChannel> settingsChannel;
    LaunchAtStartupService launchAtStartup;

    AppSettingsLocalDataSource settingsLocalDataSource;
    AppSettingsRepositoryImpl settingsRepository;
    AppSettingsNotifier settings;
};

} // namespace tavo
