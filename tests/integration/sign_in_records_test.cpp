// What the sign-in screens keep: the remembered identifiers in the real "login_history_box", and
// the two agreement documents from the reference backend, cached for the life of the app.
#include "support/app_fixture.h"
#include "support/reference_backend.h"

#include <QTest>

namespace tavo {
namespace {

using test::AppFixture;

// Fixture whose tests check the remembered identifiers both through the container's history holder
// and through what is actually written in the store.
class SignInHistory : public AppFixture {
protected:
    // The holder's first load is awaited here, so every test starts from the persisted history
    // rather than from a holder that has not read the store yet.
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        test::wait(history().future());
    }
    LoginHistoryNotifier& history() { return container->loginHistory; }
    // Reads the box through a fresh LoginHistoryLocalDataSource, bypassing the holder, so
    // assertions see what was persisted; a read with no value counts as an empty list.
    QStringList stored() {
        QStringList identifiers;
        const auto value = LoginHistoryLocalDataSource(box(LoginHistoryLocalDataSource::boxName)).read();
        for (const LoginHistoryEntry& entry : value.value_or(LoginHistory{}).entries)
            identifiers.append(entry.identifier);
        return identifiers;
    }
};

// Six adds against a five-entry limit: the oldest, "+86-13800138001", is dropped and the newest
// comes first.
TEST_F(SignInHistory, KeepsTheLastFiveNewestFirstWithoutDuplicates) {
    for (int i = 1; i <= 6; ++i)
        test::wait(history().addEntry(QStringLiteral("+86-1380013800%1").arg(i)));
    EXPECT_EQ(stored(), (QStringList{"+86-13800138006", "+86-13800138005", "+86-13800138004", "+86-13800138003",
                                     "+86-13800138002"}));

    // Index 3 of the newest-first list is "+86-13800138003", so its time is captured before that
    // identifier is added again.
    const QDateTime before =
        LoginHistoryLocalDataSource(box(LoginHistoryLocalDataSource::boxName)).read()->entries.at(3).lastUsedAt;
    // The 5 ms pause makes the re-added entry's new time strictly later than the captured one,
    // which the EXPECT_GT below relies on.
    test::wait(QCoro::sleepFor(std::chrono::milliseconds(5)));
    // Adding an identifier that is already stored moves it to the front instead of storing it
    // twice, so the list stays at five.
    test::wait(history().addEntry(QStringLiteral("+86-13800138003")));
    const LoginHistory after = *LoginHistoryLocalDataSource(box(LoginHistoryLocalDataSource::boxName)).read();
    EXPECT_EQ(stored(), (QStringList{"+86-13800138003", "+86-13800138006", "+86-13800138005", "+86-13800138004",
                                     "+86-13800138002"}));
    EXPECT_GT(after.entries.first().lastUsedAt, before) << "a new time for the moved entry";
    // The holder follows the store.
    EXPECT_TRUE(QTest::qWaitFor([&] { return history().phoneIdentifiers() == stored(); }, 2000));
    // Adding leaves only what the guard records: no toast.
    EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(SignInHistory, SuggestionsByKindAndRemoval) {
    test::wait(history().addEntry(QStringLiteral("demo@tavo.test")));
    test::wait(history().addEntry(QStringLiteral("+86-13800138000")));
    test::wait(history().addEntry(QStringLiteral("+odd@tavo.test")));
    EXPECT_EQ(history().phoneIdentifiers(), (QStringList{"+odd@tavo.test", "+86-13800138000"}));
    EXPECT_EQ(history().emailIdentifiers(), (QStringList{"+odd@tavo.test", "demo@tavo.test"}));

    test::wait(history().removeEntry(QStringLiteral("demo@tavo.test")));
    EXPECT_EQ(history().emailIdentifiers(), QStringList{"+odd@tavo.test"});
    // Removal raises exactly one success toast, unlike adding, which raises none.
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "已删除记录", std::nullopt}}));
    // The activity entry is written after the toast, so the log is flushed before it is read.
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"success 已删除记录"});
}

TEST_F(SignInHistory, SurvivesARestart) {
    test::wait(history().addEntry(QStringLiteral("demo@tavo.test")));
    // The container is dropped before the store, then both are rebuilt, so the history can only
    // come back from what was written to disk.
    container.reset();
    store.reset();
    openStore();
    makeContainer();
    test::wait(history().future());
    EXPECT_EQ(history().emailIdentifiers(), QStringList{"demo@tavo.test"});
}

// Each test gets its own reference backend, and the channel is pointed at it before any test body
// runs.
class AgreementDocuments : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
    }
    void TearDown() override {
        // Outstanding calls must finish within 5 s before the container that owns the channel is
        // destroyed.
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        container.reset();
    }
    test::ReferenceBackend backend;
};

TEST_F(AgreementDocuments, EachIsFetchedOnceThenCachedAndRetryFetchesAgain) {
    const std::string method = "/public.PublicService/GetUserPrivacyAgreement";
    AgreementDocumentNotifier& privacy = container->privacyAgreement;
    const AgreementDocument first = test::wait(privacy.future());
    EXPECT_FALSE(first.title.isEmpty());
    EXPECT_FALSE(first.content.isEmpty());
    // A second page asks again: the cached document answers.
    EXPECT_EQ(test::wait(privacy.future()), first);
    EXPECT_EQ(backend.callCount(method), 1);
    EXPECT_EQ(backend.callCount("/public.PublicService/GetUserAgreement"), 0);

    // retry() drops the cached document and puts the notifier back into loading, so the next
    // future makes a second call.
    privacy.retry();
    EXPECT_TRUE(privacy.state().isLoading());
    EXPECT_EQ(test::wait(privacy.future()), first);
    EXPECT_EQ(backend.callCount(method), 2);

    const AgreementDocument terms = test::wait(container->userAgreement.future());
    // The user agreement is fetched only when its own future is asked for, which is why its call
    // count stayed 0 above.
    EXPECT_NE(terms.title, first.title);
}

// Fails the first `failures` fetches.
class FlakyDocuments : public PublicServiceRepository {
public:
    QCoro::Task<AgreementDocument> getUserAgreement() override {
        // Every attempt is counted, failed ones included; with failures = 3 calls 1 to 3 throw and
        // call 4 returns the document.
        ++calls;
        if (calls <= failures)
            throw AppException(QStringLiteral("UNAVAILABLE"), QStringLiteral("backend unreachable"));
        co_return AgreementDocument{QStringLiteral("用户许可协议"), QStringLiteral("<b>不是标记</b>")};
    }
    QCoro::Task<AgreementDocument> getUserPrivacyAgreement() override { co_return AgreementDocument{}; }
    QCoro::Task<CheckVersionResponse> checkVersion(QString, QString) override { co_return CheckVersionResponse{}; }
    int calls = 0;
    int failures = 0;
};

TEST(AgreementDocument, AFailureStaysCachedUntilRetry) {
    // maxRetries = 2 gives three attempts in all, and the 1–2 ms delays keep the test fast.
    StateContainer state(
        RetryPolicy{.maxRetries = 2, .base = std::chrono::milliseconds(1), .cap = std::chrono::milliseconds(2)});
    FlakyDocuments repository;
    repository.failures = 3;
    AgreementDocumentNotifier terms(state, repository, AgreementKind::userAgreement);
    EXPECT_THROW(test::wait(terms.future()), AppException);
    EXPECT_EQ(repository.calls, 3) << "the first attempt and two automatic retries";

    // Opening the page again shows the same failure without fetching.
    EXPECT_THROW(test::wait(terms.future()), AppException);
    EXPECT_EQ(repository.calls, 3);

    // A failure stays cached until retry(); after it, call 4 exceeds the 3 failures and succeeds,
    // with the markup-like content returned unchanged.
    terms.retry();
    EXPECT_EQ(test::wait(terms.future()).content, QStringLiteral("<b>不是标记</b>"));
    EXPECT_EQ(repository.calls, 4);
}

} // namespace
} // namespace tavo
