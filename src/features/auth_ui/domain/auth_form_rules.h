#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace tavo {

// The two ways in; the form starts with the one-time code.
enum class AuthMode { account, otp };
// The identifier tabs of both forms, by index.
enum class AuthTab { phone = 0, email = 1 };

// How the sign-in forms turn what was typed into what is sent and remembered.
class AuthFormRules {
public:
    // The identifier sent to the backend: dial code immediately followed by the trimmed number,
    // or the trimmed address.
    static QString sentIdentifier(AuthTab tab, const QString& dialCode, const QString& number, const QString& email);
    // The identifier remembered in the sign-in history: dial code + "-" + trimmed number, or the
    // trimmed address.
    static QString rememberedIdentifier(AuthTab tab, const QString& dialCode, const QString& number,
                                        const QString& email);
    // A remembered phone identifier split at its first "-" into dial code and number; none when
    // there is no "-" or it comes first.
    static std::optional<std::pair<QString, QString>> splitRememberedPhone(const QString& identifier);
    // The sign-in button: identifier and secret present after trimming, and no sign-in running.
    static bool canSubmit(const QString& identifier, const QString& secret, bool authLoading);
};

} // namespace tavo
