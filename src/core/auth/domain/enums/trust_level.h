#pragma once

#include <QString>

#include <optional>

namespace tavo {

// Whether the backend trusts this device.
enum class TrustLevel { unknown, untrusted, trusted };

// "unknown", "untrusted", "trusted": the stored form.
QString trustLevelName(TrustLevel level);

} // namespace tavo
