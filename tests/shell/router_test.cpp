// The route guard as a table of cases, the router that applies it, and the navigation entries.
#include "app/app_title.h"
#include "app/layouts/navigation_items.h"
#include "app/router/app_router.h"
#include "app/router/app_router_guard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace tavo {
namespace {

// A location, whether the splash has finished, the auth status, and the expected redirect. nullopt
// means the guard leaves the location alone.
struct GuardCase {
    const char* location;
    bool splashFinished;
    AuthStatus auth;
    std::optional<const char*> redirect;
};

class Guard : public testing::TestWithParam<GuardCase> {};

// appRouterGuard returns an optional location. It is compared as a QString when a redirect is
// expected and against nullopt otherwise.
TEST_P(Guard, RedirectsAsTheRulesSay) {
    const GuardCase& c = GetParam();
    const auto redirect = appRouterGuard({QString::fromUtf8(c.location), c.splashFinished, c.auth});
    if (c.redirect)
        EXPECT_EQ(redirect, QString::fromUtf8(*c.redirect));
    else
        EXPECT_EQ(redirect, std::nullopt);
}

// Short names keep each table row on one line.
constexpr auto in = AuthStatus::signedIn;
constexpr auto out = AuthStatus::signedOut;
constexpr auto loading = AuthStatus::loading;

// The table checks precedence. An unfinished splash sends everything to "/" and leaves "/" alone.
// Next, loading auth never redirects. Signed in, "/" and "/auth" go to "/access-endpoint" while
// the agreement pages stay. Signed out, everything except "/auth" and the agreement pages goes to
// "/auth".
INSTANTIATE_TEST_SUITE_P(
    AppRouterGuard, Guard,
    testing::Values(
        // Start-up not finished: everything goes to the splash, the splash stays.
        GuardCase{"/", false, in, std::nullopt}, GuardCase{"/auth", false, out, "/"},
        GuardCase{"/access-endpoint", false, in, "/"}, GuardCase{"/settings", false, loading, "/"},
        // Authentication still loading after the splash: no redirect either way.
        GuardCase{"/", true, loading, std::nullopt}, GuardCase{"/auth", true, loading, std::nullopt},
        GuardCase{"/settings", true, loading, std::nullopt},
        // Signed in: away from the sign-in screen and the splash; agreement pages stay reachable.
        GuardCase{"/", true, in, "/access-endpoint"}, GuardCase{"/auth", true, in, "/access-endpoint"},
        GuardCase{"/auth/terms", true, in, std::nullopt}, GuardCase{"/auth/privacy", true, in, std::nullopt},
        GuardCase{"/access-endpoint", true, in, std::nullopt}, GuardCase{"/log", true, in, std::nullopt},
        GuardCase{"/account", true, in, std::nullopt}, GuardCase{"/settings", true, in, std::nullopt},
        // Signed out: everything but the public pages goes to sign-in; the splash too.
        GuardCase{"/", true, out, "/auth"}, GuardCase{"/auth", true, out, std::nullopt},
        GuardCase{"/auth/terms", true, out, std::nullopt}, GuardCase{"/auth/privacy", true, out, std::nullopt},
        GuardCase{"/settings", true, out, "/auth"}, GuardCase{"/access-endpoint", true, out, "/auth"},
        GuardCase{"/log", true, out, "/auth"}, GuardCase{"/account", true, out, "/auth"}));

// The router calls these lambdas each time it checks, so tests change the fields and then call
// refresh to run the guard again.
class Router : public testing::Test {
protected:
    bool splashFinished = false;
    AuthStatus auth = AuthStatus::signedOut;
    AppRouter router{{[this] { return splashFinished; }, [this] { return auth; }}};
};

// go("/auth") before the splash finishes is redirected to "/", shown as SplashPage. The refresh,
// now finished and signed in, lands on "/access-endpoint" in the shell at branch 0.
TEST_F(Router, StaysOnTheSplashUntilStartUpHasFinishedThenTheRefreshMovesOn) {
    router.go(QStringLiteral("/auth"));
    EXPECT_EQ(router.location(), "/");
    EXPECT_EQ(router.screen(), "SplashPage");

    splashFinished = true;
    auth = AuthStatus::signedIn;
    router.refresh();
    EXPECT_EQ(router.location(), "/access-endpoint");
    EXPECT_TRUE(router.inShell());
    EXPECT_EQ(router.branchIndex(), 0);
}

// While loading, the router stays on "/". Once signed out, refresh moves it to "/auth".
TEST_F(Router, LoadingAuthenticationHoldsUntilItSettles) {
    splashFinished = true;
    auth = AuthStatus::loading;
    router.refresh();
    EXPECT_EQ(router.location(), "/");
    auth = AuthStatus::signedOut;
    router.refresh();
    EXPECT_EQ(router.location(), "/auth");
}

// goBranch(0) at branch 0 emits no locationChanged. goBranch(3) goes to "/settings" with index 3,
// which matches the fourth navigation entry's route.
TEST_F(Router, ChoosingTheCurrentEntryDoesNothingAndAnotherShowsItsBranch) {
    splashFinished = true;
    auth = AuthStatus::signedIn;
    router.refresh();
    QSignalSpy locationChanges(&router, &AppRouter::locationChanged);
    router.goBranch(0);
    EXPECT_EQ(locationChanges.count(), 0);

    router.goBranch(3);
    EXPECT_EQ(router.location(), "/settings");
    EXPECT_EQ(router.branchIndex(), 3);
    EXPECT_EQ(router.screen(), "SettingsPage");
}

// Signing out from "/log" and refreshing leads to "/auth", outside the shell.
TEST_F(Router, SigningOutInTheShellGoesToSignIn) {
    splashFinished = true;
    auth = AuthStatus::signedIn;
    router.go(QStringLiteral("/log"));
    EXPECT_EQ(router.location(), "/log");
    auth = AuthStatus::signedOut;
    router.refresh();
    EXPECT_EQ(router.location(), "/auth");
    EXPECT_FALSE(router.inShell());
}

// go to a location the router does not know leaves the current location as it was.
TEST_F(Router, UnknownLocationsAreIgnored) {
    splashFinished = true;
    auth = AuthStatus::signedIn;
    router.refresh();
    router.go(QStringLiteral("/nowhere"));
    EXPECT_EQ(router.location(), "/access-endpoint");
}

// The entries come in branch order with their routes and painting flags. toString prints id, label
// and route. Equality covers more than the id: changing only selectedIcon makes a copy unequal.
TEST(NavigationItems, FourEntriesInBranchOrderWithTheirRoutesAndPainting) {
    const auto& items = navigationItems();
    ASSERT_EQ(items.size(), 4);
    const QStringList ids{items[0].id, items[1].id, items[2].id, items[3].id};
    EXPECT_EQ(ids, (QStringList{"access-endpoints", "log", "account", "settings"}));
    EXPECT_EQ(items[0].toString(), "NavigationItem(id: access-endpoints, label: 网络, route: /access-endpoint)");
    EXPECT_EQ(items[1].route, "/log");
    EXPECT_EQ(items[2].label, "账户");
    EXPECT_EQ(items[3].label, "设置");
    EXPECT_TRUE(items[0].useSurfaceBackground && !items[0].hasContentPadding);
    EXPECT_TRUE(items[1].useSurfaceBackground && items[1].hasContentPadding);
    EXPECT_TRUE(!items[2].useSurfaceBackground && items[2].hasContentPadding);
    EXPECT_NE(items[1], items[2]);
    NavigationItem changed = items[1];
    changed.selectedIcon = QStringLiteral("other");
    EXPECT_NE(changed, items[1]);
}

// Every zh locale name maps to the Chinese title, while "en_US" and "C" give the English one.
// generatedTitleForLanguage maps a language code the same way.
TEST(AppTitle, WindowTitleFollowsTheSystemLocaleNameAndTheGeneratedTitleTheInterfaceLanguage) {
    EXPECT_EQ(windowTitleForLocaleName("en_US"), "TAVO Zero Trust");
    EXPECT_EQ(windowTitleForLocaleName("C"), "TAVO Zero Trust");
    EXPECT_EQ(windowTitleForLocaleName("zh_CN"), "TAVO零信任");
    EXPECT_EQ(windowTitleForLocaleName("zh_TW"), "TAVO零信任");
    EXPECT_EQ(windowTitleForLocaleName("zh"), "TAVO零信任");
    EXPECT_EQ(generatedTitleForLanguage("zh"), "TAVO零信任");
    EXPECT_EQ(generatedTitleForLanguage("en"), "TAVO Zero Trust");
}

} // namespace
} // namespace tavo
