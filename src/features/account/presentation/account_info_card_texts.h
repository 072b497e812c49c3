#pragma once

#include "core/state/async_value.h"
#include "features/account/domain/entities/account_info.h"

#include <QString>

#include <optional>

namespace tavo {

// The three values of the profile block for the profile state: user name, phone line, e-mail.
struct AccountInfoCardTexts {
    QString username;
    QString phone;
    QString email;

    static AccountInfoCardTexts from(const AsyncValue<std::optional<AccountInfo>>& state);
    bool operator==(const AccountInfoCardTexts&) const = default;
};

} // namespace tavo
