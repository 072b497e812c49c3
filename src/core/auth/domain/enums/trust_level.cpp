/*
 * Turns a trust level into its fixed name. Unknown, and any value outside the enum, falls through
 * to "unknown".
 */
#include "core/auth/domain/enums/trust_level.h"

namespace tavo {

QString trustLevelName(TrustLevel level) {
    switch (level) {
    case TrustLevel::untrusted:
        return QStringLiteral("untrusted");
    case TrustLevel::trusted:
        return QStringLiteral("trusted");
    case TrustLevel::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace tavo
