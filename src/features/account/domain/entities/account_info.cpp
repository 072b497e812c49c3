/*
 * Renders AccountInfo as one debug line that names every field.
 */
#include "features/account/domain/entities/account_info.h"

namespace tavo {

namespace {

// Spells a flag out as true or false text.
QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// A missing expiry prints as null, and a present one prints in ISO 8601.
QString AccountInfo::toString() const {
    return QStringLiteral("AccountInfo(username: %1, email: %2, phone: %3, userExpiresAt: %4, isWechatBound: %5, "
                          "customerNumber: %6, groupId: %7, groupName: %8, isEnabled: %9, phoneCountryCode: %10)")
        .arg(username, email, phone, userExpiresAt ? userExpiresAt->toIso8601() : QStringLiteral("null"),
             boolText(isWechatBound), customerNumber, groupId, groupName, boolText(isEnabled), phoneCountryCode);
}

} // namespace tavo
