// The settings screen's model: the theme select's order, and the version tile, which opens the
// dialog of a known update (with nothing stored by "忽略此版本") or asks the backend.
#include "settings_page_model.h"
#include "support/app_fixture.h"
#include "support/reference_backend.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Each preference must map to its select index and that index must map back to the same
// preference, so the two functions stay inverse over all three entries; an index outside 0 to 2
// gives std::nullopt.
TEST(ThemeSelect, EntriesAreLightDarkSystemInThisOrder) {
    const struct {
        AppThemePreference theme;
        int index;
    } cases[] = {{AppThemePreference::light, 0}, {AppThemePreference::dark, 1}, {AppThemePreference::system, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(themeSelectIndex(c.theme), c.index);
        EXPECT_EQ(themeForSelectIndex(c.index), c.theme);
    }
    EXPECT_EQ(themeForSelectIndex(-1), std::nullopt) << "an empty choice changes nothing";
    EXPECT_EQ(themeForSelectIndex(3), std::nullopt);
}

// Records each dialog request instead of showing one; show returns at once, so the caller never
// waits for a user's answer.
class RecordingDialogHost : public UpgradeDialogHost {
public:
    QCoro::Task<void> show(UpgradeDialogContent content, std::function<void()> onIgnore) override {
        shown.append(content);
        // Records whether a non-empty ignore callback came with this request, which is how the
        // tests tell if ignoring was offered.
        ignoreOffered.append(static_cast<bool>(onIgnore));
        co_return;
    }
    QList<UpgradeDialogContent> shown;
    QList<bool> ignoreOffered;
};

class VersionTile : public test::AppFixture {
protected:
    // Dialogs go to the recorder so they can be counted; waiting on the settings future means
    // stored settings are loaded before any tap, and clearing the toasts leaves only those from
    // the test's own taps.
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        container->publicService.setDialogHost(&dialogs);
        test::wait(container->settings.future());
        toasts.shown.clear();
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        container.reset();
    }
    // Taps the tile; whether the backend was asked.
    bool tap() {
        // Counts backend CheckVersion calls before and after the tap, so a result of true means
        // the tap reached the backend.
        const int before = backend.callCount("/public.PublicService/CheckVersion");
        test::wait(openKnownUpdateOrCheck(container->versionCheck, container->publicService));
        return backend.callCount("/public.PublicService/CheckVersion") > before;
    }

    test::ReferenceBackend backend;
    RecordingDialogHost dialogs;
};

TEST_F(VersionTile, WithoutAKnownUpdateItChecksAndSaysUpToDate) {
    EXPECT_TRUE(tap());
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "当前已是最新版本", std::nullopt}}));
}

TEST_F(VersionTile, AKnownUpdateOpensItsDialogWithoutAskingAgain) {
    // With 2.0.0 published for linux, the automatic check finds the update and opens its dialog
    // once, with ignoring offered; the later tap reuses that known update.
    backend.updateVersion("linux", {"2.0.0", {}, {}, {}});
    test::wait(container->versionCheck.checkVersion(VersionCheckTrigger::automatic));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.ignoreOffered.first());
    EXPECT_FALSE(tap());
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_FALSE(dialogs.ignoreOffered.last()) << "from the tile, 忽略此版本 only closes the dialog";
}

} // namespace
} // namespace tavo
