#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tavo::routes {

inline constexpr QLatin1String splash{"/"};
inline constexpr QLatin1String auth{"/auth"};
inline constexpr QLatin1String terms{"/auth/terms"};
inline constexpr QLatin1String privacy{"/auth/privacy"};
inline constexpr QLatin1String accessEndpoint{"/access-endpoint"};
inline constexpr QLatin1String log{"/log"};
inline constexpr QLatin1String account{"/account"};
inline constexpr QLatin1String settings{"/settings"};

// One entry of the route table: its location, the screen shown there and, for the four screens
// of the navigation shell, the branch that holds it.
struct Route {
    QLatin1String location;
    QLatin1String screen;
    int branch = -1;
};

inline constexpr std::array<Route, 8> table{{
    {splash, QLatin1String("SplashPage")},
    {auth, QLatin1String("AuthPage")},
    {terms, QLatin1String("TermsPage")},
    {privacy, QLatin1String("PrivacyPage")},
    {accessEndpoint, QLatin1String("AccessEndpointsPage"), 0},
    {log, QLatin1String("LogsPage"), 1},
    {account, QLatin1String("AccountPage"), 2},
    {settings, QLatin1String("SettingsPage"), 3},
}};

inline std::optional<Route> find(const QString& location) {
    for (const Route& route : table)
        if (location == route.location)
            return route;
    return std::nullopt;
}

} // namespace tavo::routes
