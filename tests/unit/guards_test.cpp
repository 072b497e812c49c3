/*
 * Tests for the repository and notifier guard mixins. GuardedRepository exposes
 * RepositoryGuardMixin::runGuard through a coroutine, and runGuarded runs it under a log capture
 * and returns whatever escaped along with the Repository log lines. Those tests check that an
 * AppException passes through unlogged, while strings, box-store errors, platform exceptions and
 * GrpcErrors are converted and logged at SEVERE. The RunAction fixture builds the app container,
 * waits for its activities, then drives NotifierGuardMixin::runAction and the show helpers to
 * check activity entries and toasts. A last test checks that AppToast drops requests made before a
 * host is set.
 */
#include "core/network/grpc/mappers/grpc_error_mapper.h"
#include "platform/platform_exception.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/error_message.h"
#include "shared/mixins/notifier_guard_mixin.h"
#include "shared/mixins/repository_guard_mixin.h"
#include "support/app_fixture.h"

#include <boxstore/box_store_error.h>

namespace tavo {
namespace {

using test::AppFixture;

class GuardedRepository : private RepositoryGuardMixin {
public:
    // A null mapper is enough for cases that raise no GrpcError; the gRPC test passes a real
    // mapper.
    explicit GuardedRepository(const GrpcErrorMapper* mapper = nullptr) : RepositoryGuardMixin(mapper) {}

    // Wraps the throwing callable in a coroutine, so runGuard meets the failure from inside an
    // awaited task. On success the result is 1.
    template <typename Raise>
    QCoro::Task<int> call(Raise raise) {
        // The lambda is named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
        auto body = [raise]() -> QCoro::Task<int> {
            raise();
            co_return 1;
        };
        co_return co_await runGuard<int>(QStringLiteral("load things"), std::move(body));
    }
};

// What the guard threw, with what it logged.
struct Guarded {
    std::exception_ptr thrown;
    QStringList logged;
};

// The LogCapture lives for the whole call, so every line the guard logs is collected. Only lines
// from the Repository source are kept.
template <typename Raise>
Guarded runGuarded(Raise raise, const GrpcErrorMapper* mapper = nullptr) {
    test::LogCapture log;
    GuardedRepository repository(mapper);
    Guarded result;
    try {
        test::wait(repository.call(raise));
    } catch (...) {
        result.thrown = std::current_exception();
    }
    result.logged = log.lines(QStringLiteral("Repository"));
    return result;
}

// Rethrows the captured exception to recover it as E. Any other exception type ends in
// std::logic_error, which fails the test.
template <typename E>
const E& as(const Guarded& guarded) {
    try {
        std::rethrow_exception(guarded.thrown);
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    throw std::logic_error("the guard threw another type");
}

TEST(RunGuard, PassesTheResultThrough) {
    GuardedRepository repository;
    EXPECT_EQ(test::wait(repository.call([] {})), 1);
}

TEST(RunGuard, AppFailurePassesUnchangedAndUnlogged) {
    const auto guarded = runGuarded([] { throw AppException("NO_AUTH_INFO", "No authentication info available"); });
    const auto& e = as<AppException>(guarded);
    EXPECT_EQ(e.code(), "NO_AUTH_INFO");
    EXPECT_EQ(e.message(), "No authentication info available");
    EXPECT_TRUE(guarded.logged.isEmpty());
}

// A thrown string becomes UNKNOWN_ERROR. The action label is prefixed to the text in details, a
// stack trace is captured, and exactly one SEVERE line is logged.
TEST(RunGuard, PlainTextBecomesUnknownError) {
    const auto guarded = runGuarded([] { throw std::string("disk on fire"); });
    const auto& e = as<AppException>(guarded);
    EXPECT_EQ(e.code(), "UNKNOWN_ERROR");
    EXPECT_EQ(e.message(), "发生未知错误");
    EXPECT_EQ(e.details(), QString("load things: disk on fire"));
    EXPECT_TRUE(e.stackTrace().has_value());
    EXPECT_EQ(guarded.logged, QStringList{"SEVERE load things failed: disk on fire"});
}

// A box-store error becomes a StorageException that keeps the raw message and puts "Type(message)"
// in details. It still resolves to the generic title.
TEST(RunGuard, BoxStoreFailureBecomesStorageFailure) {
    const auto guarded = runGuarded([] { throw boxstore::BoxLockedError("box is held"); });
    const auto& e = as<StorageException>(guarded);
    EXPECT_EQ(e.code(), "BOX_STORE_ERROR");
    EXPECT_EQ(e.message(), "box is held");
    EXPECT_EQ(e.details(), QString("BoxLockedError(box is held)"));
    EXPECT_EQ(guarded.logged, QStringList{"SEVERE load things failed: BoxLockedError(box is held)"});
    EXPECT_EQ(resolveErrorMessage(guarded.thrown).title, "操作失败");
}

// One PlatformException input and the AppException message and details expected from it.
struct PlatformCase {
    const char* name;
    std::optional<QString> message;
    QVariant details;
    const char* expectedMessage;
    std::optional<QString> expectedDetails;
};

class RunGuardPlatform : public testing::TestWithParam<PlatformCase> {};

TEST_P(RunGuardPlatform, BecomesAppFailureWithThePlatformCode) {
    const auto& c = GetParam();
    const auto guarded = runGuarded([&] { throw PlatformException("CHANNEL_DOWN", c.message, c.details); });
    const auto& e = as<AppException>(guarded);
    EXPECT_EQ(e.code(), "CHANNEL_DOWN");
    EXPECT_EQ(e.message(), c.expectedMessage);
    EXPECT_EQ(e.details(), c.expectedDetails);
    // The log line prints a missing platform message as null.
    EXPECT_EQ(guarded.logged,
              QStringList{QString("SEVERE load things failed: PlatformException(code=CHANNEL_DOWN, message=%1)")
                              .arg(c.message.value_or("null"))});
}

// Without a message the AppException falls back to "Platform error", and empty QVariant details
// give no details.
const PlatformCase kPlatformCases[] = {
    {"with_message_and_details", QString("no host"), QVariant("pid 12"), "no host", QString("pid 12")},
    {"without_message", std::nullopt, {}, "Platform error", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Failures, RunGuardPlatform, testing::ValuesIn(kPlatformCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The injected mapper produces the exception (status name as code, trimmed message). The log line
// shows the raw GrpcError with its message untrimmed.
TEST(RunGuard, GrpcFailureIsMappedAndLoggedWithItsStatus) {
    GrpcExceptionMapper mapper;
    GrpcError failure;
    failure.code = 14;
    failure.message = QString("  upstream connect error ");
    const auto guarded = runGuarded([&] { throw failure; }, &mapper);
    const auto& e = as<GrpcException>(guarded);
    EXPECT_EQ(e.code(), "UNAVAILABLE");
    EXPECT_EQ(e.message(), "upstream connect error");
    EXPECT_EQ(guarded.logged,
              QStringList{"SEVERE load things failed: GrpcError(code: 14, message:   upstream connect error , "
                          "rawResponse: null)"});
}

// Re-exports the protected helpers so the tests can call them directly.
class GuardedNotifier : public NotifierGuardMixin {
public:
    GuardedNotifier(ActivityRecorder& activity, AppToast& toast) : NotifierGuardMixin(activity, toast) {}
    using NotifierGuardMixin::runAction;
    using NotifierGuardMixin::showInfo;
    using NotifierGuardMixin::showWarning;
};

class RunAction : public AppFixture {
protected:
    // Waits until the container's activities are ready before creating the notifier on the
    // container's recorder and toast.
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        test::wait(container->activities.future());
        notifier = std::make_unique<GuardedNotifier>(container->activityRecorder, container->toast);
    }

    // Runs an action that fails with a storage failure, or succeeds, and hands back what escaped.
    std::exception_ptr run(bool fails, ActionOptions options) {
        try {
            test::wait(notifier->runAction<void>(
                [fails]() -> QCoro::Task<void> {
                    if (fails)
                        throw StorageException("BOX_STORE_ERROR", "磁盘已满");
                    co_return;
                },
                QStringLiteral("保存设置"), options));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    std::unique_ptr<GuardedNotifier> notifier;
};

TEST_F(RunAction, SuccessWithoutMessageRecordsNothing) {
    EXPECT_FALSE(run(false, {}));
    waitForActivityFlush();
    EXPECT_TRUE(activityTexts().isEmpty());
    EXPECT_TRUE(toasts.shown.isEmpty());
}

// A success message gives one success activity and one success toast without a description.
TEST_F(RunAction, SuccessWithMessageRecordsAndToasts) {
    EXPECT_FALSE(run(false, {.successMessage = QString("设置已保存")}));
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"success 设置已保存"});
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "设置已保存", std::nullopt}}));
}

TEST_F(RunAction, SuccessToastCanBeSuppressed) {
    EXPECT_FALSE(run(false, {.successMessage = QString("设置已保存"), .successToast = Toast::suppress}));
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"success 设置已保存"});
    EXPECT_TRUE(toasts.shown.isEmpty());
}

// A failure is recorded as "label: message", toasted with the resolved title and the message as
// description, and rethrown unchanged.
TEST_F(RunAction, FailureIsRecordedToastedAndRethrown) {
    const auto thrown = run(true, {});
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), StorageException);
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"error 保存设置: 磁盘已满"});
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::error, "操作失败", QString("磁盘已满")}}));
}

// Suppressing the error toast skips only the toast; exactly one activity entry is still recorded.
TEST_F(RunAction, FailureWithoutToastStillRecordsOneEntry) {
    const auto thrown = run(true, {.errorToast = Toast::suppress});
    ASSERT_TRUE(thrown);
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"error 保存设置: 磁盘已满"});
    EXPECT_TRUE(toasts.shown.isEmpty());
}

// Both helpers record activities, but only the warning produces a toast.
TEST_F(RunAction, ShowHelpersRecordTheirKinds) {
    notifier->showWarning(QStringLiteral("网络较慢"));
    notifier->showInfo(QStringLiteral("开始连接"));
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), (QStringList{"warning 网络较慢", "info 开始连接"}));
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::warning, "网络较慢", std::nullopt}}));
}

// Requests made before setHost are dropped, not queued, so the host sees only the later warning,
// with its alignment kept.
TEST(AppToast, RequestsBeforeAnyScreenAreDropped) {
    AppToast toast;
    toast.error("标题", "描述"); // no host: nothing happens, nothing crashes
    test::RecordingToastHost host;
    toast.setHost(&host);
    toast.warning("注意", std::nullopt, ToastAlignment::bottomCenter);
    EXPECT_EQ(host.shown,
              (QList<ToastRequest>{{ToastKind::warning, "注意", std::nullopt, ToastAlignment::bottomCenter}}));
}

} // namespace
} // namespace tavo
