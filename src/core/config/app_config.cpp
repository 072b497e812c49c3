/*
 * Builds the backend setting from macros fixed at compile time. The build stops unless an
 * environment name is defined. presetFor picks the endpoint and TLS flag for an environment, and
 * dev also catches any value not listed. The environment-variable path puts a developer override
 * on top of that preset.
 */
#include "core/config/app_config.h"

#include <QtGlobal>

// The presets come from the build (see TAVO_ENVIRONMENT and TAVO_BACKEND_* in CMake).
#ifndef TAVO_ENVIRONMENT_NAME
#error "TAVO_ENVIRONMENT_NAME must be defined by the build"
#endif

namespace tavo {

namespace {

// Any non-zero macro value turns TLS on; only 0 gives plaintext.
constexpr bool tlsFlag(int value) {
    return value != 0;
}

} // namespace

GrpcConfig AppConfig::presetFor(AppEnvironment environment) {
    switch (environment) {
    case AppEnvironment::prod:
        return {QStringLiteral(TAVO_BACKEND_PROD_ENDPOINT), tlsFlag(TAVO_BACKEND_PROD_TLS)};
    case AppEnvironment::staging:
        return {QStringLiteral(TAVO_BACKEND_STAGING_ENDPOINT), tlsFlag(TAVO_BACKEND_STAGING_TLS)};
    case AppEnvironment::dev:
        break;
    }
    return {QStringLiteral(TAVO_BACKEND_DEV_ENDPOINT), tlsFlag(TAVO_BACKEND_DEV_TLS)};
}

AppConfig AppConfig::fromBuildPreset() {
    const AppEnvironment environment = parseAppEnvironment(QStringLiteral(TAVO_ENVIRONMENT_NAME));
    return {environment, presetFor(environment)};
}

// Example: endpoint " localhost:50051 " with tls "OFF" gives "localhost:50051" over plaintext. An
// empty or unrecognised tls value, such as "yes", keeps TLS on.
AppConfig AppConfig::withDeveloperOverride(const QString& endpoint, const QString& tls) const {
    const QString trimmed = endpoint.trimmed();
    if (trimmed.isEmpty())
        return *this;
    const QString flag = tls.trimmed().toLower();
    const bool plaintext = flag == u"0" || flag == u"off" || flag == u"false" || flag == u"no";
    // copyWith keeps the build's environment, so an override changes only where the app connects,
    // not which environment it reports.
    return copyWith({trimmed, !plaintext});
}

AppConfig AppConfig::fromBuildPresetAndEnvironment() {
    return fromBuildPreset().withDeveloperOverride(qEnvironmentVariable("TAVO_BACKEND_ENDPOINT"),
                                                   qEnvironmentVariable("TAVO_BACKEND_TLS"));
}

} // namespace tavo
