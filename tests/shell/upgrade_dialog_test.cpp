// The upgrade dialog's controller: release notes as paragraphs, which addresses the desktop may
// open, and how the dialog ends for an optional and a forced update.
#include "app/shell/upgrade_dialog.h"
#include "support/app_fixture.h"
#include "support/wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Lines split on both "\n" and "\r\n"; lines that are empty or only whitespace are dropped, spaces
// inside a line are kept, and a trailing newline adds nothing.
TEST(UpgradeDialogNotes, OneParagraphPerNonEmptyLine) {
    const struct {
        const char* notes;
        QStringList paragraphs;
    } cases[] = {
        {"", {}},
        {"一行", {"一行"}},
        {"修复问题\n\n提升速度\n", {"修复问题", "提升速度"}},
        {"a\r\n\r\nb", {"a", "b"}},
        {"  \n\t\n缩进 保留", {"缩进 保留"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpgradeDialog::paragraphsOf(QString::fromUtf8(c.notes)), c.paragraphs) << c.notes;
}

TEST(UpgradeDialogUrl, OnlyWebAddressesAreOpened) {
    const struct {
        const char* address;
        bool launchable;
    } cases[] = {
        {"https://download.tavo.test/", true},
        {"http://download.tavo.test/tavo_2.0.0_amd64.deb", true},
        {" HTTPS://download.tavo.test/ ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"", false},
        {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpgradeDialog::launchableUrl(QString::fromUtf8(c.address)).has_value(), c.launchable) << c.address;
}

class UpgradeDialogFlow : public testing::Test {
protected:
    // Opens the dialog; the returned task completes when it closes.
    QCoro::Task<void> open(bool forced) {
        // The url field is read when open is called, so changing it between two opens changes only
        // the later dialog.
        return dialog.show({.forceUpdate = forced, .latestVersion = "2.0.0", .releaseNotes = "a\nb", .updateUrl = url},
                           [this] { ++ignored; });
    }

    QList<QUrl> opened;
    bool openerSucceeds = true;
    // The opener records each address it receives and reports success as openerSucceeds says.
    UpgradeDialog dialog{[this](const QUrl& address) {
        opened.append(address);
        return openerSucceeds;
    }};
    QString url = "https://download.tavo.test/";
    int ignored = 0;
    test::LogCapture log;
};

TEST_F(UpgradeDialogFlow, UpdateOpensTheAddressAndTheDialogStays) {
    auto closing = open(false);
    ASSERT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.releaseNoteParagraphs(), (QStringList{"a", "b"}));
    dialog.update();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(url)});
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_TRUE(log.lines("UpgradeDialog").isEmpty());
    // Dismiss closes without running the ignore action, so ignored stays at 0.
    dialog.dismiss();
    test::wait(std::move(closing));
    EXPECT_EQ(ignored, 0);
}

TEST_F(UpgradeDialogFlow, AnAddressThatCannotBeOpenedIsLogged) {
    openerSucceeds = false;
    auto closing = open(false);
    dialog.update();
    // The first dialog's address was already taken at open, so this change affects only the second
    // dialog.
    url = "file:///etc/passwd";
    dialog.ignore();
    test::wait(std::move(closing));
    auto again = open(false);
    dialog.update();
    // The file address is refused before the opener runs, yet it is logged with the same warning
    // as a failed launch.
    EXPECT_EQ(opened.size(), 1) << "a local file never reaches the desktop's handler";
    EXPECT_EQ(log.lines("UpgradeDialog"), (QStringList{"WARNING Could not launch https://download.tavo.test/",
                                                       "WARNING Could not launch file:///etc/passwd"}));
    dialog.dismiss();
    test::wait(std::move(again));
}

TEST_F(UpgradeDialogFlow, IgnoreRunsTheActionThenCloses) {
    auto closing = open(false);
    dialog.ignore();
    test::wait(std::move(closing));
    EXPECT_EQ(ignored, 1);
    EXPECT_FALSE(dialog.isOpen());
}

TEST_F(UpgradeDialogFlow, AForcedUpdateCannotBeDismissedOrIgnored) {
    auto closing = open(true);
    // A forced update ignores both dismiss and ignore, but update still hands the address to the
    // opener.
    dialog.dismiss();
    dialog.ignore();
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(ignored, 0);
    dialog.update();
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(opened.size(), 1);
}

// The app quitting with a forced update open: the dialog's wait and one queued behind it end there
// and then, with no event loop to run afterwards.
TEST(UpgradeDialogLifetime, WaitsOnTheDialogEndWhenItGoes) {
    auto dialog = std::make_unique<UpgradeDialog>([](const QUrl&) { return true; });
    auto shown = dialog->show({.forceUpdate = true, .latestVersion = "2.0.0"}, {});
    auto queued = dialog->show({.latestVersion = "3.0.0"}, [] {});
    ASSERT_TRUE(dialog->isOpen());
    ASSERT_FALSE(shown.isReady());
    ASSERT_FALSE(queued.isReady());
    // Destroying the dialog ends both the forced wait and the queued one before reset returns.
    dialog.reset();
    EXPECT_TRUE(shown.isReady());
    EXPECT_TRUE(queued.isReady());
}

TEST_F(UpgradeDialogFlow, ASecondDialogWaitsForTheFirst) {
    auto first = open(false);
    auto second = dialog.show({.latestVersion = "3.0.0"}, {});
    // The second request waits its turn: the dialog keeps showing the first version until that one
    // is dismissed.
    EXPECT_EQ(dialog.latestVersion(), "2.0.0");
    dialog.dismiss();
    test::wait(std::move(first));
    // The queued dialog opens only after the event loop runs, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isOpen(); }, 5000));
    EXPECT_EQ(dialog.latestVersion(), "3.0.0");
    dialog.dismiss();
    test::wait(std::move(second));
}

} // namespace
} // namespace tavo
