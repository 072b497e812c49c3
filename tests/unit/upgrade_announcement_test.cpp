// What a version-check answer leads to: dialog, toast or nothing.
#include "core/public_service/application/upgrade_announcement.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Builds a response that always reports an update at the given version text, optionally forced.
// The URL and notes are fixed because no case depends on them.
CheckVersionResponse update(const char* version, bool forced = false) {
    return {.hasUpdate = true,
            .latestVersion = QString::fromLatin1(version),
            .updateUrl = QStringLiteral("https://download.tavo.test/"),
            .releaseNotes = QStringLiteral("notes"),
            .forceUpdate = forced};
}

// A response with no update; every field not named keeps its default.
const CheckVersionResponse upToDate{.hasUpdate = false, .latestVersion = QStringLiteral("1.0.0")};

// One table row: the inputs given to upgradeAnnouncementFor and the announcement it must choose.
struct Case {
    const char* name;
    UpgradeAnnouncementInputs inputs;
    UpgradeAnnouncement expected;
};

// The rows pin down the rule. No response gives nothing. An open dialog suppresses every update
// announcement. A version ignored by exact text match is silent on an automatic check and becomes
// a toast on a manual one. A forced update shows the dialog despite the ignore. Up to date gives a
// toast only on a manual check, even while a dialog is open.
TEST(UpgradeAnnouncement, FollowsTheRuleForEveryCombination) {
    using enum UpgradeAnnouncement;
    const Case cases[] = {
        {"no answer (failed check)", {.response = std::nullopt, .manual = true}, nothing},
        {"automatic, update", {.response = update("2.0.0")}, dialog},
        {"manual, update", {.response = update("2.0.0"), .manual = true}, dialog},
        {"automatic, update ignored", {.response = update("2.0.0"), .ignoredVersion = "2.0.0"}, nothing},
        {"manual, update ignored",
         {.response = update("2.0.0"), .manual = true, .ignoredVersion = "2.0.0"},
         ignoredVersionToast},
        {"another version was ignored", {.response = update("2.0.1"), .ignoredVersion = "2.0.0"}, dialog},
        {"ignored text compared exactly", {.response = update("2.0.0"), .ignoredVersion = "2.0"}, dialog},
        {"forced, ignored before", {.response = update("2.0.0", true), .ignoredVersion = "2.0.0"}, dialog},
        {"forced, manual, ignored before",
         {.response = update("2.0.0", true), .manual = true, .ignoredVersion = "2.0.0"},
         dialog},
        {"update while a dialog is open", {.response = update("2.0.0"), .dialogShowing = true}, nothing},
        {"manual, ignored, while a dialog is open",
         {.response = update("2.0.0"), .manual = true, .ignoredVersion = "2.0.0", .dialogShowing = true},
         nothing},
        {"automatic, up to date", {.response = upToDate}, nothing},
        {"manual, up to date", {.response = upToDate, .manual = true}, upToDateToast},
        {"manual, up to date, dialog open",
         {.response = upToDate, .manual = true, .dialogShowing = true},
         upToDateToast},
    };
    // The row name is streamed so that a failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(upgradeAnnouncementFor(c.inputs), c.expected) << c.name;
}

} // namespace
} // namespace tavo
