/*
 * Turns a build-time environment name into a preset. Any unrecognised name, including an empty
 * one, falls back to dev instead of failing.
 */
#include "core/config/app_environment.h"

namespace tavo {

AppEnvironment parseAppEnvironment(const QString& name) {
    const QString normalized = name.trimmed().toLower();
    if (normalized == QLatin1String("prod") || normalized == QLatin1String("production"))
        return AppEnvironment::prod;
    if (normalized == QLatin1String("staging") || normalized == QLatin1String("stage"))
        return AppEnvironment::staging;
    return AppEnvironment::dev;
}

} // namespace tavo
