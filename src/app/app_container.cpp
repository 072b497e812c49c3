#include "app/app_container.h"

#include <boxstore/box_store.h>

namespace tavo {

AppContainer::AppContainer(boxstore::BoxStore& store, std::unique_ptr<HostChannel> settingsChannel_,
                           RetryPolicy retryPolicy)
    : state(retryPolicy),
      activityLocalDataSource(store.box(ActivityLocalDataSource::boxName)),
      activityRepository(activityLocalDataSource),
      activities(state, activityRepository, activityRecorder, toast),
      settingsChannel(std::move(settingsChannel_)),
      launchAtStartup(*settingsChannel),
      settingsLocalDataSource(store.box(AppSettingsLocalDataSource::boxName)),
      settingsRepository(settingsLocalDataSource),
      settings(state, settingsRepository, launchAtStartup, activityRecorder, toast) {
    activityRecorder.setNotifier(&activities);
    activities.start();
    settings.start();
}

} // namespace tavo
