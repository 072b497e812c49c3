#pragma once

#include "shared/entities/utc_instant.h"

#include <QString>

#include <optional>

namespace tavo {

// The signed-in user's profile as the backend reports it. Only the user name, the phone (with
// its dial code) and the e-mail are shown anywhere.
struct AccountInfo {
    QString username;
    QString email;
    QString phone; // national number
    std::optional<UtcInstant> userExpiresAt;
    bool isWechatBound = false;
    QString customerNumber;
    QString groupId;
    QString groupName;
    bool isEnabled = false;
    QString phoneCountryCode; // a dial code such as "+86"

    QString toString() const;
    bool operator==(const AccountInfo&) const = default;
};

} // namespace tavo
