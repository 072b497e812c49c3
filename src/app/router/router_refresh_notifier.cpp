/*
 * Connects both notifiers' stateChanged to refresh, so a change of either one emits the same
 * argument-less signal.
 */
#include "app/router/router_refresh_notifier.h"

#include "core/state/state_container.h"

namespace tavo {

RouterRefreshNotifier::RouterRefreshNotifier(StateNotifierBase& auth, StateNotifierBase& splash) {
    connect(&auth, &StateNotifierBase::stateChanged, this, &RouterRefreshNotifier::refresh);
    connect(&splash, &StateNotifierBase::stateChanged, this, &RouterRefreshNotifier::refresh);
}

} // namespace tavo
