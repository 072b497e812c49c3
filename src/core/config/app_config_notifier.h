#pragma once

#include "core/config/app_config.h"
#include "core/state/state_notifier.h"
#include "shared/mixins/notifier_guard_mixin.h"

namespace tavo {

// The backend setting in force. It starts from the build's preset and lives in memory only: the
// server address can be replaced for this run, and every start begins from the preset again.
class AppConfigNotifier : public StateNotifier<AppConfig>, private NotifierGuardMixin {
    Q_OBJECT
public:
    AppConfigNotifier(StateContainer& container, ActivitySink& activity, AppToast& toast,
                      AppConfig initial = _loadPresetConfig());

    // Replaces the channel settings: the endpoint is trimmed; an empty endpoint or the settings
    // already in force change nothing and show nothing.
    void resetGrpcConfig(const GrpcConfig& config);

    static AppConfig _loadPresetConfig() { return AppConfig::fromBuildPresetAndEnvironment(); }

private:
    static GrpcConfig _normalizeGrpcConfig(const GrpcConfig& config);
};

} // namespace tavo
