// The version check of the app core against the reference backend on a loopback port: the
// backend's release table drives the answers, the observer turns them into the upgrade dialog
// (through a dialog host of the test's own) or toasts, and "ignore" is remembered across starts.
#include "support/app_fixture.h"
#include "support/reference_backend.h"

#include <QTest>

namespace tavo {
namespace {

using test::AppFixture;

// Full gRPC method path under which the reference backend counts calls;
// SendsThisBuildsVersionAndPlatform expects exactly one call under it after a single check.
constexpr char kCheckMethod[] = "/public.PublicService/CheckVersion";

// Keeps each dialog open until the test answers it, as a user would.
class ScriptedDialogHost : public UpgradeDialogHost {
public:
    // Records the content and whether an ignore callback came with it, then polls every 2 ms until
    // ignore() or close() clears open. The awaited show therefore stays pending while the test has
    // not answered, which is what ASecondAnswerWhileTheDialogIsOpenOpensNoSecondDialog relies on.
    QCoro::Task<void> show(UpgradeDialogContent content, std::function<void()> onIgnore) override {
        shown.append(content);
        // Only the presence of the callback is stored. A forced update supplies none, and
        // AForcedUpdateIsShownEvenWhenIgnoredAndOffersNoIgnore expects false here.
        ignoreOffered.append(static_cast<bool>(onIgnore));
        onIgnore_ = std::move(onIgnore);
        open = true;
        while (open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }
    // "忽略此版本".
    void ignore() {
        // With an empty callback, as for a forced dialog, ignoring only closes the dialog.
        if (onIgnore_)
            onIgnore_();
        // Clearing open ends the loop in show at its next 2 ms wake, after the ignore callback has
        // already run.
        open = false;
    }
    void close() { open = false; }

    // shown and ignoreOffered are appended together in show, so index i of both lists describes
    // the same dialog; both survive restart() because the host belongs to the fixture.
    QList<UpgradeDialogContent> shown;
    QList<bool> ignoreOffered;
    bool open = false;

private:
    // Holds only the callback of the latest dialog; each show replaces it.
    std::function<void()> onIgnore_;
};

class VersionCheck : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // start() runs after the base setup, since it builds the container from the fixture's
        // state.
        start();
    }
    void TearDown() override { stop(); }

    // One run of the app: a container against the backend, its settings loaded.
    void start() {
        makeContainer();
        // Points the container's gRPC config at the loopback backend before anything calls it.
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        // Routes the observer's upgrade dialogs to ScriptedDialogHost instead of a screen.
        container->publicService.setDialogHost(&dialogs);
        // Waits for the settings to load so that an ignoredVersion persisted in an earlier run is
        // known before any check.
        test::wait(container->settings.future());
        // Toasts raised during start-up are dropped, so each test counts only the ones its own
        // checks raise.
        toasts.shown.clear();
    }
    void stop() {
        // Closing first ends a show coroutine that is still polling. The two waits then ensure
        // that no gRPC call and no dialog outlives the container being reset.
        dialogs.close();
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !container->versionCheckObserver.isDialogShowing(); }, 5000));
        container.reset();
    }
    // The store is closed and reopened between runs, so only what was persisted, such as the
    // ignored version, reaches the new container.
    void restart() {
        stop();
        store.reset();
        openStore();
        start();
    }

    // Blocks until the check finishes. The result is nullopt when the call fails, as
    // AFailedCheckIsRecordedAndOnlyAManualOneIsToasted expects.
    std::optional<CheckVersionResponse> check(VersionCheckTrigger trigger) {
        return test::wait(container->versionCheck.checkVersion(trigger));
    }
    // Replaces the backend's linux row. The default minimum of 1.0.0 equals this build's version,
    // so an announcement without a minimum is never a forced update.
    void announce(const char* latest, const char* minimum = "1.0.0") {
        backend.updateVersion(QStringLiteral("linux"), {QString::fromLatin1(latest),
                                                        QString::fromLatin1(minimum),
                                                        {},
                                                        QStringLiteral("修复若干问题\n\n提升连接速度")});
    }
    void waitForDialog(qsizetype count) {
        // Requires both the cumulative count and an open dialog, because shown grows before open
        // is set in show.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() >= count && dialogs.open; }, 5000));
    }

    // The backend belongs to the fixture, so its release table survives restart().
    test::ReferenceBackend backend;
    ScriptedDialogHost dialogs;
};

TEST_F(VersionCheck, TheBackendsReleaseTableDecidesTheAnswer) {
    struct Case {
        const char* latest;
        const char* minimum;
        bool hasUpdate;
        bool forced;
    };
    // Traced against version 1.0.0: latest 1.2.0 with minimum 1.0.0 is an update but not forced;
    // latest 2.0.0 with minimum 1.5.0 is forced because 1.0.0 < 1.5.0; latest 0.9.0 is older, so
    // there is no update.
    const Case cases[] = {
        {"1.0.0", "1.0.0", false, false}, // the seeded table: this build is the latest
        {"1.2.0", "1.0.0", true, false},
        {"2.0.0", "1.5.0", true, true},
        {"0.9.0", "0.9.0", false, false},
    };
    for (const Case& c : cases) {
        announce(c.latest, c.minimum);
        const CheckVersionResponse response = test::wait(
            container->publicServiceRepository.checkVersion(QStringLiteral("1.0.0"), QStringLiteral("linux")));
        EXPECT_EQ(response.hasUpdate, c.hasUpdate) << c.latest;
        EXPECT_EQ(response.forceUpdate, c.forced) << c.latest;
        EXPECT_EQ(response.latestVersion, QString::fromLatin1(c.latest));
        // The download URL comes from the backend whatever the case.
        EXPECT_EQ(response.updateUrl, QStringLiteral("https://download.tavo.test/"));
    }
}

TEST_F(VersionCheck, SendsThisBuildsVersionAndPlatform) {
    announce("1.0.0");
    const std::optional<CheckVersionResponse> response = check(VersionCheckTrigger::automatic);
    ASSERT_TRUE(response);
    EXPECT_EQ(backend.callCount(kCheckMethod), 1);
    // The app reports its own version: the table's equal version is no update.
    EXPECT_EQ(container->deviceInfo.appVersion, QStringLiteral(TAVO_APP_VERSION));
    EXPECT_FALSE(response->hasUpdate);
}

TEST_F(VersionCheck, AnOptionalUpdateOpensTheDialogAndIgnoringItKeepsItAwayAtTheNextStart) {
    announce("2.0.0");
    check(VersionCheckTrigger::automatic);
    waitForDialog(1);
    EXPECT_EQ(dialogs.shown.first(), (UpgradeDialogContent{.forceUpdate = false,
                                                           .latestVersion = "2.0.0",
                                                           .releaseNotes = "修复若干问题\n\n提升连接速度",
                                                           .updateUrl = "https://download.tavo.test/"}));
    EXPECT_TRUE(dialogs.ignoreOffered.first());
    dialogs.ignore();
    // Waits for the ignored version to be persisted, since restart() would otherwise reload the
    // settings without it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return container->settings.state().value()->ignoredVersion == "2.0.0"; }, 5000));

    restart();
    check(VersionCheckTrigger::automatic);
    // shown still holds the first run's dialog, so an unchanged count means no new one.
    EXPECT_EQ(dialogs.shown.size(), 1) << "no dialog for the ignored version";
    EXPECT_TRUE(toasts.shown.isEmpty());

    // Asked for by the user, the ignored version is mentioned, still without a dialog.
    restart(); // a fresh state: an answer equal to the last one would be no change
    check(VersionCheckTrigger::manual);
    EXPECT_EQ(dialogs.shown.size(), 1);
    // A manual check of an ignored version yields an info toast that carries a hint, in place of
    // the dialog.
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{
                                {ToastKind::info, "发现新版本 2.0.0", QString("您已忽略此版本，可在设置中重新检查")}}));

    // A newer version than the ignored one is announced again.
    announce("2.1.0");
    check(VersionCheckTrigger::automatic);
    // The count is cumulative across restarts: the 2.0.0 dialog plus this one.
    waitForDialog(2);
    EXPECT_EQ(dialogs.shown.last().latestVersion, "2.1.0");
}

TEST_F(VersionCheck, AForcedUpdateIsShownEvenWhenIgnoredAndOffersNoIgnore) {
    // The ignored version is set before the announcement; a minimum of 3.0.0 above this build's
    // 1.0.0 makes the update forced, so ignoring must not apply.
    test::wait(container->settings.setIgnoredVersion(QStringLiteral("3.0.0")));
    announce("3.0.0", "3.0.0");
    check(VersionCheckTrigger::automatic);
    waitForDialog(1);
    EXPECT_TRUE(dialogs.shown.first().forceUpdate);
    EXPECT_FALSE(dialogs.ignoreOffered.first());
}

TEST_F(VersionCheck, ASecondAnswerWhileTheDialogIsOpenOpensNoSecondDialog) {
    announce("2.0.0");
    check(VersionCheckTrigger::automatic);
    waitForDialog(1);
    announce("2.0.1");
    check(VersionCheckTrigger::manual);
    // The first dialog is still polling open, so this wait gives the second answer time to reach
    // the observer without it being shown.
    QTest::qWait(50);
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(VersionCheck, UpToDateIsToastedForAManualCheckOnlyAndOnlyWhenTheAnswerChanged) {
    // The seeded table already lists this build as the latest.
    check(VersionCheckTrigger::automatic);
    EXPECT_TRUE(toasts.shown.isEmpty()) << "an automatic check is silent";

    // A fresh state, so the manual answer counts as a change and is toasted.
    restart();
    check(VersionCheckTrigger::manual);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "当前已是最新版本", std::nullopt}}));

    // The same answer again is no change of state: nothing is announced.
    check(VersionCheckTrigger::manual);
    EXPECT_EQ(toasts.shown.size(), 1);
    // An up-to-date answer never opens a dialog.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(VersionCheck, AFailedCheckIsRecordedAndOnlyAManualOneIsToasted) {
    // No backend listens at this endpoint, so every check in this test fails.
    container->appConfig.resetGrpcConfig({QStringLiteral("127.0.0.1:1"), false});
    // Cleared again after the endpoint change, so only the checks' own toasts are counted.
    toasts.shown.clear();
    EXPECT_EQ(check(VersionCheckTrigger::automatic), std::nullopt);
    EXPECT_TRUE(container->versionCheck.state().hasError());
    EXPECT_TRUE(toasts.shown.isEmpty());

    EXPECT_EQ(check(VersionCheckTrigger::manual), std::nullopt);
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown.first().kind, ToastKind::error) << "and never 当前已是最新版本";
    waitForActivityFlush();
    // Both checks are logged to the activity list, one entry each at error level, although only
    // the manual one was toasted.
    const QStringList texts = activityTexts().filter("版本检查");
    ASSERT_EQ(texts.size(), 2) << activityTexts().join('\n').toStdString();
    for (const QString& text : texts)
        EXPECT_TRUE(text.startsWith("error 版本检查: ")) << text.toStdString();
}

TEST_F(VersionCheck, AFailureAfterAnEarlierAnswerDoesNotRepeatThatAnswer) {
    check(VersionCheckTrigger::manual);
    ASSERT_EQ(toasts.shown.size(), 1);
    container->appConfig.resetGrpcConfig({QStringLiteral("127.0.0.1:1"), false});
    toasts.shown.clear();
    check(VersionCheckTrigger::manual);
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown.last().kind, ToastKind::error);
    // After the failure, response() still returns the answer from the earlier successful check.
    EXPECT_EQ(container->versionCheck.response()->latestVersion, "1.0.0") << "the last answer is carried along";
}

TEST_F(VersionCheck, WithoutAScreenTheUpdateIsOnlyLogged) {
    // Without a dialog host, the observer only logs the update.
    container->publicService.setDialogHost(nullptr);
    announce("2.0.0");
    check(VersionCheckTrigger::automatic);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !log.lines("PublicService").isEmpty(); }, 5000));
    // Exactly one line at FINE level is expected; a dialog-showing flag left set would also fail
    // the next assertion.
    EXPECT_EQ(log.lines("PublicService"), QStringList{"FINE Cannot show upgrade dialog: context is null"});
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(container->versionCheckObserver.isDialogShowing());
}

} // namespace
} // namespace tavo
