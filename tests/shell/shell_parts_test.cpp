// The shell's shared parts: toasts (kinds, places and each place's own toasts, expiry, swipe), the
// confirmation dialog's answers, the themes (interpolation and the fixed values), the font choice
// and the splash.
#include "shared/dialogs/confirmation_dialog.h"
#include "app/shell/toast_list_model.h"
#include "app/shell/toast_place_model.h"
#include "app/themes/app_color_scheme.h"
#include "app/themes/app_theme.h"
#include "app/themes/app_typography.h"
#include "app/themes/extensions/access_endpoint_card_theme.h"
#include "app/themes/extensions/app_interaction_theme.h"
#include "app/themes/extensions/connect_status_card_theme.h"
#include "support/wait.h"
#include "support/stepped_animation_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Polls with a generous limit, by the clock: timers fire late on a loaded machine.
void waitUntil(const std::function<bool()>& condition) {
    // Gives up after 30 s without failing; the caller's own assertion reports the timeout.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 30000)
        test::wait(QCoro::sleepFor(25ms));
}

// The list model reads accents from this theme. The toast front end drops requests until setHost
// attaches it to the model.
class Toasts : public testing::Test {
protected:
    QVariant role(int row, int role) const { return model.data(model.index(row), role); }

    AppTheme theme{Brightness::light, QStringLiteral("sans-serif")};
    ToastListModel model{theme};
    AppToast toast;
};

// Rows come in call order. The warning's explicit bottomRight place overrides the topCenter that
// the other three toasts get.
TEST_F(Toasts, EachKindHasItsIconAccentAndPlace) {
    toast.setHost(&model);
    toast.info("信息", QStringLiteral("说明"));
    toast.success("成功");
    toast.warning("警告", std::nullopt, ToastAlignment::bottomRight);
    toast.error("失败", "原因");
    ASSERT_EQ(model.rowCount(), 4);
    struct Expected {
        const char* icon;
        QColor accent;
        const char* place;
    };
    const Expected expected[] = {{"info_outline", argb(0xFF5C7CFF), "topCenter"},
                                 {"check_circle", argb(0xFF4CAF50), "topCenter"},
                                 {"warning", argb(0xFFFFA000), "bottomRight"},
                                 {"error", argb(0xFFF8555F), "topCenter"}};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(role(row, ToastListModel::IconRole).toString(), expected[row].icon) << row;
        EXPECT_EQ(role(row, ToastListModel::AccentRole).value<QColor>(), expected[row].accent) << row;
        EXPECT_EQ(role(row, ToastListModel::AlignmentRole).toString(), expected[row].place) << row;
    }
    EXPECT_EQ(role(0, ToastListModel::DescriptionRole).toString(), "说明");
    // A toast shown without a description reads back as an empty string.
    EXPECT_EQ(role(1, ToastListModel::DescriptionRole).toString(), "");
}

TEST_F(Toasts, InfoAccentFollowsTheThemeShownWhenTheToastAppears) {
    theme.setBrightness(Brightness::dark);
    // The brightness change animates the palette, so the test waits until primary holds its dark
    // value; the accent is taken from the colours current when show runs.
    waitUntil([this] { return theme.colors().value("primary").value<QColor>() == argb(0xFF7C86FF); });
    model.show({ToastKind::info, "信息"});
    EXPECT_EQ(role(0, ToastListModel::AccentRole).value<QColor>(), argb(0xFF7C86FF));
}

TEST_F(Toasts, AToastGoesAwayByItselfAndASwipeTakesItAtOnce) {
    model.show({ToastKind::success, "一"});
    model.show({ToastKind::success, "二"});
    const int second = role(1, ToastListModel::IdRole).toInt();
    // Dismissing by id removes that row at once; the first toast stays until its own timer removes
    // it, which waitUntil waits for on the real clock.
    model.dismiss(second);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(role(0, ToastListModel::TitleRole).toString(), "一");
    waitUntil([this] { return model.rowCount() == 0; });
    EXPECT_EQ(model.rowCount(), 0);
}

// A request made before a host is set is not held back: attaching the model afterwards leaves it
// empty.
TEST_F(Toasts, RequestsWithoutAHostAreDropped) {
    toast.error("失败", "原因");
    toast.setHost(&model);
    EXPECT_EQ(model.rowCount(), 0);
}

// Both place models filter one source by alignment and keep the source's order within each place.
TEST_F(Toasts, EachPlaceHoldsItsOwnToastsInTheOrderTheyCame) {
    ToastPlaceModel top;
    top.setPlace("topCenter");
    top.setSourceModel(&model);
    ToastPlaceModel bottom;
    bottom.setPlace("bottomCenter");
    bottom.setSourceModel(&model);
    toast.setHost(&model);
    toast.success("一");
    toast.warning("二", std::nullopt, ToastAlignment::bottomCenter);
    toast.error("三", "原因");
    auto titles = [](const ToastPlaceModel& place) {
        QStringList found;
        for (int row = 0; row < place.rowCount(); ++row)
            found << place.index(row, 0).data(ToastListModel::TitleRole).toString();
        return found;
    };
    EXPECT_EQ(titles(top), QStringList({"一", "三"}));
    EXPECT_EQ(titles(bottom), QStringList({"二"}));
    // The id is read through the top proxy but dismissed on the source; both proxies follow the
    // change, and bottom's row is untouched.
    model.dismiss(top.index(0, 0).data(ToastListModel::IdRole).toInt());
    EXPECT_EQ(titles(top), QStringList({"三"}));
    EXPECT_EQ(titles(bottom), QStringList({"二"}));
}

// A confirm answers true, a cancel false, and a tap outside std::nullopt. With
// BarrierDismissible::no, a tap outside leaves the dialog open and the question unanswered.
TEST(ConfirmationDialogAnswers, ButtonsAnswerAndATapOutsideOnlyClosesABarrierDismissibleDialog) {
    ConfirmationDialog dialog;
    auto confirmed = showAppConfirmationDialog(dialog, "删除", "确定删除吗？");
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.confirmLabel(), "确定");
    dialog.confirm();
    EXPECT_EQ(test::wait(std::move(confirmed)), std::optional<bool>(true));

    auto cancelled = showAppConfirmationDialog(dialog, "删除", "确定删除吗？", "删除");
    dialog.cancel();
    EXPECT_EQ(test::wait(std::move(cancelled)), std::optional<bool>(false));

    auto dismissed = showAppConfirmationDialog(dialog, "删除", "确定删除吗？");
    dialog.tapOutside();
    EXPECT_EQ(test::wait(std::move(dismissed)), std::nullopt);

    auto strict = showAppConfirmationDialog(dialog, "删除", "确定删除吗？", "删除", BarrierDismissible::no);
    dialog.tapOutside();
    EXPECT_TRUE(dialog.isOpen());
    dialog.confirm();
    EXPECT_EQ(test::wait(std::move(strict)), std::optional<bool>(true));
}

// The app quitting with the dialog open: the question shown and one waiting behind it are
// answered "dismissed" there and then, with no event loop to run afterwards.
TEST(ConfirmationDialogAnswers, ADialogThatGoesWhileOpenAnswersDismissed) {
    auto dialog = std::make_unique<ConfirmationDialog>();
    auto shown = showAppConfirmationDialog(*dialog, "删除", "确定删除吗？");
    auto waiting = showAppConfirmationDialog(*dialog, "注销", "确定注销吗？");
    ASSERT_FALSE(shown.isReady());
    ASSERT_FALSE(waiting.isReady());
    // Destroying the dialog answers both the shown question and the queued one before reset
    // returns, which is why isReady holds right after it.
    dialog.reset();
    ASSERT_TRUE(shown.isReady());
    ASSERT_TRUE(waiting.isReady());
    EXPECT_EQ(test::wait(std::move(shown)), std::nullopt);
    EXPECT_EQ(test::wait(std::move(waiting)), std::nullopt);
}

// Every entry is blended linearly, alpha included. At 0.5, channels going 0 to 0xFF round to 128,
// green 0 to 0x80 gives 64, blue 0 to 0x40 gives 32, and 0.2 to 0.3 gives 0.25. Palettes with
// different entries throw std::invalid_argument.
TEST(ThemePaletteLerp, ColoursAndNumbersMoveLinearlyBetweenTheThemes) {
    const ThemePalette from{{"a", argb(0x00000000)}, {"b", 0.2}};
    const ThemePalette to{{"a", argb(0xFFFF8040)}, {"b", 0.3}};
    EXPECT_EQ(ThemePalette::lerp(from, to, 0), from);
    EXPECT_EQ(ThemePalette::lerp(from, to, 1), to);
    const ThemePalette half = ThemePalette::lerp(from, to, 0.5);
    EXPECT_EQ(half.color("a"), QColor(128, 64, 32, 128));
    EXPECT_DOUBLE_EQ(half.number("b"), 0.25);
    EXPECT_THROW(ThemePalette::lerp(from, ThemePalette{{"a", argb(0)}}, 0.5), std::invalid_argument);
}

// The names are compared index by index, so the light and dark palettes of each part must list the
// same names in the same order.
TEST(ThemePaletteLerp, EveryPartOfBothThemesHasTheSameEntriesSoEveryColourAnimates) {
    for (auto part : {appColorScheme, appInteractionTheme, accessEndpointCardTheme, connectStatusCardTheme}) {
        const ThemePalette light = part(Brightness::light);
        const ThemePalette dark = part(Brightness::dark);
        ASSERT_EQ(light.entries().size(), dark.entries().size());
        for (qsizetype i = 0; i < light.entries().size(); ++i)
            EXPECT_EQ(light.entries()[i].name, dark.entries()[i].name);
    }
}

TEST(Themes, FixedColoursOfBothSchemesAndExtensions) {
    const ThemePalette light = appColorScheme(Brightness::light);
    const ThemePalette dark = appColorScheme(Brightness::dark);
    EXPECT_EQ(light.color("primary"), argb(0xFF5C7CFF));
    EXPECT_EQ(dark.color("primary"), argb(0xFF7C86FF));
    EXPECT_EQ(dark.color("surface"), argb(0xFF1A2229));
    EXPECT_EQ(dark.color("scaffoldBackground"), argb(0xFF1D2329));
    EXPECT_EQ(light.color("outlineVariant"), argb(0xFFDEDFE5));
    EXPECT_EQ(appInteractionTheme(Brightness::light).color("hoverColor"), argb(0x0A000000));
    EXPECT_EQ(appInteractionTheme(Brightness::dark).color("hoverColor"), argb(0x14FFFFFF));
    // The dark selected card: primary at 16 % over 0xFF2C343A.
    EXPECT_EQ(accessEndpointCardTheme(Brightness::dark).color("selectedBackgroundColor"), QColor(52, 64, 90));
    EXPECT_DOUBLE_EQ(accessEndpointCardTheme(Brightness::dark).number("unlitOpacity"), 0.3);
    EXPECT_EQ(connectStatusCardTheme(Brightness::dark).color("speedValueColor"), QColor(Qt::white));
}

using test::SteppedAnimationTime;

// Animation time here moves only through time.step, so each colour read follows exactly the steps
// taken.
TEST(Themes, SwitchingBrightnessAnimatesFromTheColoursShownToTheNewTheme) {
    SteppedAnimationTime time;
    AppTheme theme(Brightness::light, QStringLiteral("sans-serif"));
    const auto surface = [&] { return theme.colors().value("surface").value<QColor>(); };
    const QColor light = surface();
    const QColor dark = argb(0xFF1A2229);
    ASSERT_EQ(light, QColor(Qt::white));

    theme.setBrightness(Brightness::dark);
    EXPECT_TRUE(theme.isDark());
    // The animation timer starts the driver from the event loop.
    waitUntil([&] { return time.isRunning(); });
    // Half the duration in, red and blue must lie strictly between the white light surface and the
    // dark one.
    time.step(AppTheme::animationMs / 2);
    const QColor halfway = surface();
    EXPECT_GT(halfway.red(), dark.red());
    EXPECT_LT(halfway.red(), light.red());
    EXPECT_GT(halfway.blue(), dark.blue());
    EXPECT_LT(halfway.blue(), light.blue());

    // A further full duration goes past the end, so the surface lands exactly on its dark value
    // and the text styles take their dark colours too.
    time.step(AppTheme::animationMs);
    EXPECT_EQ(surface(), dark);
    EXPECT_EQ(theme.text().value("bodyMedium").toMap().value("color").value<QColor>(), argb(0xFF8A8E9B));
    EXPECT_EQ(theme.text().value("titleLarge").toMap().value("color").value<QColor>(), argb(0xFFF1F5F9));
}

// MiSans wins whenever the first list has it. Otherwise WenQuanYi Micro Hei or AR PL UMing is
// chosen as shown, and with an empty second list and no MiSans the result is "sans-serif".
TEST(Typography, MiSansWhenInstalledOtherwiseAKnownCjkSansOtherwiseTheSystemsChineseFont) {
    EXPECT_EQ(AppTypography::fontFamily({"DejaVu Sans", "MiSans", "WenQuanYi Micro Hei"}, {"WenQuanYi Micro Hei"}),
              "MiSans");
    EXPECT_EQ(AppTypography::fontFamily({"DejaVu Sans", "WenQuanYi Micro Hei"}, {"WenQuanYi Micro Hei"}),
              "WenQuanYi Micro Hei");
    EXPECT_EQ(AppTypography::fontFamily({"AR PL UMing"}, {"AR PL UMing"}), "AR PL UMing");
    EXPECT_EQ(AppTypography::fontFamily({"DejaVu Sans"}, {}), "sans-serif");
}

} // namespace
} // namespace tavo
