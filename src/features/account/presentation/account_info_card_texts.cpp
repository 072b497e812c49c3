/*
 * Picks the profile block's three texts from the profile state, checking loading before error.
 */
#include "features/account/presentation/account_info_card_texts.h"

namespace tavo {

AccountInfoCardTexts AccountInfoCardTexts::from(const AsyncValue<std::optional<AccountInfo>>& state) {
    if (state.isLoading()) {
        const QString loading = QStringLiteral("加载中…");
        return {loading, loading, loading};
    }
    if (state.hasError()) {
        const QString failed = QStringLiteral("获取失败");
        return {failed, failed, failed};
    }
    const QString none = QStringLiteral("-");
    // This covers both a state with no value and a loaded value that holds no profile.
    if (!state.value() || !state.value()->has_value())
        return {none, none, none};
    const AccountInfo& info = **state.value();
    // The dial code and the number are joined with no separator, and an empty e-mail shows the
    // dash.
    return {info.username, info.phoneCountryCode + info.phone, info.email.isEmpty() ? none : info.email};
}

} // namespace tavo
