#pragma once

#include <QString>

namespace tavo {

// The backend presets a build can be made for, in their fixed order.
enum class AppEnvironment { dev, staging, prod };

// "prod"/"production" → prod, "staging"/"stage" → staging, anything else → dev
// (case and surrounding white space ignored).
AppEnvironment parseAppEnvironment(const QString& name);

} // namespace tavo
