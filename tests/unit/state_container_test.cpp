/*
 * Unit tests for the state layer: a StateNotifier that publishes only when its value changes, and
 * an AsyncNotifier whose build coroutine is retried under the container's RetryPolicy. Each test
 * makes its own StateContainer, passing kFast wherever retries occur so that up to ten retries
 * finish in milliseconds. Flaky drives the async cases: its build counts calls, sleeps a
 * millisecond so other work can interleave, and throws through a chosen callable until its failure
 * budget is spent. Tests block on future() or guardState() through test::wait, then check build
 * counts, published forms and the final state.
 */
#include "core/state/async_notifier.h"
#include "core/state/state_notifier.h"

#include "support/wait.h"

#include <QSignalSpy>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "shared/exceptions/base_exception.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Fast retries so that the loop runs in milliseconds; the schedule itself is tested separately.
const RetryPolicy kFast{10, 1ms, 32ms};

// Records the name of every notifier the container reports as updated, so a test can count
// observer callbacks.
class CountingObserver : public StateObserver {
public:
    void didUpdate(StateNotifierBase& notifier) override { updates.append(notifier.name()); }
    QStringList updates;
};

class Counter : public StateNotifier<int> {
public:
    // Starts at 0, so the first test's setState(0) repeats the current value and must not count as
    // a change.
    explicit Counter(StateContainer& c) : StateNotifier(c, "Counter", 0) {}
    using StateNotifier::setState;
};

// Four writes but only two real changes: 0 equals the initial value and the second 1 repeats. Both
// the spy and the observer therefore expect exactly two notifications.
TEST(StateNotifier, TellsWatchersAndObserversOnlyOfRealChanges) {
    StateContainer container;
    CountingObserver observer;
    container.addObserver(&observer);
    Counter counter(container);
    QSignalSpy spy(&counter, &StateNotifierBase::stateChanged);

    counter.setState(0);
    counter.setState(1);
    counter.setState(1);
    counter.setState(2);

    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(observer.updates, QStringList({"Counter", "Counter"}));
}

// Fails the first `failures` builds (with `fail`), then yields the number of builds so far.
class Flaky : public AsyncNotifier<int> {
public:
    // The default fail throws runtime_error, which the retry tests treat as retryable; other
    // throwers are passed in to test which exceptions get retried.
    Flaky(StateContainer& c, int failures,
          std::function<void()> fail = [] { throw std::runtime_error("build failed"); })
        : AsyncNotifier(c, "Flaky"), failures_(failures), fail_(std::move(fail)) {}
    int builds = 0;
    QList<AsyncValue<int>::Form> seen;
    using AsyncNotifier::guardState;
    using AsyncNotifier::rebuild;
    using AsyncNotifier::watch;

protected:
    QCoro::Task<int> build() override {
        ++builds;
        // Suspends so the build is still running when a test calls rebuild() or reads the loading
        // state.
        co_await QCoro::sleepFor(1ms);
        // With failures_ = 3, builds 1 to 3 throw and build 4 returns 4.
        if (builds <= failures_)
            fail_();
        co_return builds;
    }

private:
    int failures_;
    std::function<void()> fail_;
};

// Three failures and then success means four builds in all under kFast, and the fourth build
// returns its own count.
TEST(AsyncNotifier, RetriesAFailingBuildAndStaysLoadingMeanwhile) {
    StateContainer container(kFast);
    Flaky flaky(container, 3);
    QList<AsyncValue<int>::Form> forms;
    QObject::connect(&flaky, &StateNotifierBase::stateChanged, [&] { forms.append(flaky.state().form()); });

    EXPECT_EQ(test::wait(flaky.future()), 4);
    EXPECT_EQ(flaky.builds, 4);
    // loading once at start, then straight to data: the failures were not published
    EXPECT_EQ(forms, (QList<AsyncValue<int>::Form>{AsyncValue<int>::Form::data}));
}

// A budget of 1000 failures outlasts the policy: one first build plus ten retries makes 11 builds,
// after which the error is published and future() rethrows it.
TEST(AsyncNotifier, GivesUpAfterTenRetries) {
    StateContainer container(kFast);
    Flaky flaky(container, 1000);
    EXPECT_THROW(test::wait(flaky.future()), std::runtime_error);
    EXPECT_EQ(flaky.builds, 11);
    EXPECT_TRUE(flaky.state().hasError());
}

// Each case fails only the first build, so builds == 2 means one retry happened. builds == 1 means
// the exception was final and left the state in error.
TEST(AsyncNotifier, RetriesFailuresOfTheWorldButNeverAProgrammingError) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        int builds;
    };
    const Case cases[] = {
        {"runtime_error", [] { throw std::runtime_error("io"); }, 2},
        {"app failure", [] { throw BaseException(QStringLiteral("NETWORK"), QStringLiteral("网络错误")); }, 2},
        {"logic_error", [] { throw std::logic_error("broken precondition"); }, 1},
        {"out_of_range", [] { throw std::out_of_range("index"); }, 1},
        {"bad_optional_access", [] { (void)std::optional<int>().value(); }, 1},
        {"bad_variant_access", [] { (void)std::get<int>(std::variant<int, QString>(QString())); }, 1},
        {"bad_function_call", [] { std::function<void()>()(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container and notifier for each case keep build counts and state from carrying
        // over between cases.
        StateContainer container(kFast);
        Flaky flaky(container, 1, c.fail);
        // The rethrown exception differs from case to case and is not what is tested, so it is
        // swallowed and only counts and state are checked.
        try {
            test::wait(flaky.future());
        } catch (...) {
        }
        EXPECT_EQ(flaky.builds, c.builds);
        EXPECT_EQ(flaky.state().hasError(), c.builds == 1);
    }
}

// guardState runs the given coroutine once, with no retries. On failure the state reports the
// error, while value() still returns 1 from the first build.
TEST(AsyncNotifier, ExplicitActionIsOneAttemptAndErrorKeepsLastValue) {
    StateContainer container(kFast);
    Flaky flaky(container, 0);
    ASSERT_EQ(test::wait(flaky.future()), 1);

    int attempts = 0;
    test::wait(flaky.guardState([&]() -> QCoro::Task<int> {
        ++attempts;
        throw std::runtime_error("refresh failed");
        // The co_return makes the lambda a coroutine, so the throw is caught into the task instead
        // of escaping at the call.
        co_return 0;
    }));
    EXPECT_EQ(attempts, 1);
    ASSERT_TRUE(flaky.state().hasError());
    EXPECT_EQ(flaky.state().value(), 1);

    test::wait(flaky.guardState([]() -> QCoro::Task<int> { co_return 7; }));
    EXPECT_TRUE(flaky.state().hasData());
    EXPECT_EQ(flaky.state().value(), 7);
}

// Changing the watched Counter starts build 2. While that build sleeps, the state is loading but
// still carries the value 1.
TEST(AsyncNotifier, RebuildsWhenAWatchedHolderChangesAndKeepsValueWhileLoading) {
    StateContainer container(kFast);
    Counter source(container);
    Flaky flaky(container, 0);
    flaky.watch(source);
    ASSERT_EQ(test::wait(flaky.future()), 1);

    source.setState(5);
    EXPECT_TRUE(flaky.state().isLoading());
    EXPECT_EQ(flaky.state().value(), 1) << "loading carries the last value";
    EXPECT_EQ(test::wait(flaky.future()), 2);
}

// rebuild() starts a second build while the first is still suspended in its 1ms sleep. The 5ms
// wait after the future resolves lets the superseded build finish, so any late write from it would
// show in value().
TEST(AsyncNotifier, NewerBuildSupersedesARunningOne) {
    StateContainer container(kFast);
    Flaky flaky(container, 0);
    flaky.start();
    flaky.rebuild(); // while the first build still waits
    EXPECT_EQ(test::wait(flaky.future()), 2);
    test::wait(QCoro::sleepFor(5ms));
    EXPECT_EQ(flaky.state().value(), 2) << "the first build's late result was dropped";
}

// The delay doubles with each retry starting at 200ms. Retry 5 waits 3200ms, and from retry 6
// through retry 10 it stays at the 6400ms cap.
TEST(RetryPolicy, DoublesFromTwoHundredMillisecondsUpToSixPointFourSeconds) {
    const RetryPolicy policy;
    const std::chrono::milliseconds expected[] = {200ms,  400ms,  800ms,  1600ms, 3200ms,
                                                  6400ms, 6400ms, 6400ms, 6400ms, 6400ms};
    for (int retry = 1; retry <= 10; ++retry)
        EXPECT_EQ(policy.delayBefore(retry), expected[retry - 1]) << "retry " << retry;
    EXPECT_EQ(policy.maxRetries, 10);
}

} // namespace
} // namespace tavo
