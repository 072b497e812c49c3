#pragma once

#include "core/config/app_environment.h"
#include "core/config/grpc_config.h"

namespace tavo {

// The backend setting of this run: the build's environment and the channel settings in force.
struct AppConfig {
    AppEnvironment environment = AppEnvironment::prod;
    GrpcConfig grpcConfig;

    AppConfig copyWith(GrpcConfig config) const { return {environment, std::move(config)}; }

    // The preset of `environment` as this build was configured.
    static GrpcConfig presetFor(AppEnvironment environment);
    // The environment named at build time and its preset.
    static AppConfig fromBuildPreset();
    // A developer's replacement of the preset's channel settings for one run: TAVO_BACKEND_ENDPOINT
    // ("host:port") and TAVO_BACKEND_TLS ("0", "off", "false" or "no" for a plaintext channel).
    // Without an endpoint the preset stands.
    AppConfig withDeveloperOverride(const QString& endpoint, const QString& tls) const;
    static AppConfig fromBuildPresetAndEnvironment();

    bool operator==(const AppConfig&) const = default;
};

} // namespace tavo
