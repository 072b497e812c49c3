// Writing: batches in one write call, watchers, deletions, clear, and a write that fails on a
// full disk.

#include "boxstore/box_store.h"
#include "boxstore/box_store_error.h"
#include "boxstore/tests/test_support.h"
#include "boxstore/tests/test_types.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace tavo::boxstore::testing {
namespace {

// What a watcher saw: "key=value" for writes, "key deleted" for deletions.
std::string describe(const BoxEvent& event) {
    // Deletion events are handled first, because their value is not read.
    if (event.deleted)
        return describeKey(event.key) + " deleted";
    if (event.value.holdsRecord<Note>())
        return describeKey(event.key) + "=" + event.value.asRecord<Note>().title;
    // Any value that is not a Note is read as an integer, which covers every value the watchers in
    // these tests receive. describeKey quotes text keys, as the expected "\"a\"" strings show.
    return describeKey(event.key) + "=" + std::to_string(event.value.asInteger());
}

class BoxWriteTest : public ::testing::Test {
protected:
    Box& open() { return store_->openBox("box"); }
    // The old store is destroyed before the new one is made, because it still holds the box lock.
    void reopen() {
        store_.reset();
        store_ = makeStore(folder_.path());
    }
    std::string boxFile() const { return folder_.file("box.box"); }

    TemporaryFolder folder_;
    // Declared after folder_, so the folder exists before the store opens in it and outlives the
    // store's destruction.
    std::unique_ptr<BoxStore> store_ = makeStore(folder_.path());
};

TEST_F(BoxWriteTest, BatchIsAppendedWithOneWriteCall) {
    // The count is read from /proc, so the test is skipped where that file is missing.
    if (!writeCallsCountable())
        GTEST_SKIP() << "/proc/thread-self/io is not available";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime makes write calls of its own (pipe probes), so they cannot be counted";
#endif
    Box& box = open();
    std::vector<std::pair<BoxKey, Value>> batch;
    for (int i = 0; i < 200; ++i) // larger than the initial 4096-byte buffer
        batch.emplace_back("key" + std::to_string(i), note(std::string(40, 'x'), i));

    const auto before = writeCallCount();
    box.putAll(std::move(batch));
    // The whole batch, larger than the initial buffer, must reach the file in exactly one write
    // call.
    EXPECT_EQ(writeCallCount() - before, 1u);

    reopen();
    EXPECT_EQ(open().length(), 200u);
    EXPECT_EQ(open().get("key199")->asRecord<Note>().count, 199);
}

TEST_F(BoxWriteTest, LaterValueOfAKeyWinsWithinABatchAndAcrossReopen) {
    Box& box = open();
    // The later "k" replaces the earlier one within the same batch.
    box.putAll({{"k", Value::integer(1)}, {std::uint32_t{9}, Value::integer(2)}, {"k", Value::integer(3)}});
    EXPECT_EQ(box.get("k")->asInteger(), 3);
    reopen();
    EXPECT_EQ(open().get("k")->asInteger(), 3);
    EXPECT_EQ(open().get(std::uint32_t{9})->asInteger(), 2);
    // The integer key 9 is listed ahead of "k" here.
    EXPECT_EQ(open().keys(), (std::vector<BoxKey>{std::uint32_t{9}, "k"}));
}

TEST_F(BoxWriteTest, WatchersSeeTheirKeyUntilTheSubscriptionEnds) {
    Box& box = open();
    std::vector<std::string> seen;
    {
        auto subscription = box.watch("a", [&](const BoxEvent& event) {
            // The new value is readable from the box when the event arrives.
            EXPECT_EQ(box.containsKey("a"), !event.deleted);
            seen.push_back(describe(event));
        });
        box.putAll({{"a", Value::integer(1)}, {"b", Value::integer(2)}});
        // Deleting "missing" yields no event, and events for "b" go only to "b" watchers. The
        // subscription ends with this block, so the put below is not seen.
        box.deleteAll({"a", "b", "missing"});
    }
    box.put("a", Value::integer(3));
    EXPECT_EQ(seen, (std::vector<std::string>{"\"a\"=1", "\"a\" deleted"}));
}

TEST_F(BoxWriteTest, CallbackMayCancelItsOwnSubscription) {
    Box& box = open();
    int calls = 0;
    Subscription subscription;
    // The subscription is assigned after watch returns, so the callback cancels the same object
    // that is checked below.
    subscription = box.watch("a", [&](const BoxEvent&) {
        ++calls;
        subscription.cancel();
    });
    box.put("a", Value::integer(1));
    box.put("a", Value::integer(2));
    EXPECT_EQ(calls, 1);
    // Canceling inside the first callback stops the second put from reaching it.
    EXPECT_FALSE(subscription.isActive());
}

TEST_F(BoxWriteTest, CallbackCannotChangeTheBoxWhileBeingNotified) {
    std::vector<std::string> notes;
    store_->setDiagnosticHandler([&](const std::string& note) { notes.push_back(note); });
    Box& box = open();
    // The put inside the callback is refused and reported through the diagnostic handler, not
    // thrown out of the outer put.
    auto subscription = box.watch("a", [&](const BoxEvent&) { box.put("b", Value::integer(1)); });
    box.put("a", Value::integer(1));
    EXPECT_FALSE(box.containsKey("b"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot be changed from inside one of its watch callbacks"), std::string::npos);
}

TEST_F(BoxWriteTest, DeletingOnlyMissingKeysWritesNothing) {
    Box& box = open();
    box.put("a", Value::integer(1));
    const auto size = readFile(boxFile()).size();
    box.deleteAll({"missing", "other"});
    EXPECT_EQ(readFile(boxFile()).size(), size);
}

TEST_F(BoxWriteTest, ClearEmptiesTheFileAndTellsEveryWatcher) {
    Box& box = open();
    box.putAll({{"a", Value::integer(1)}, {"b", Value::integer(2)}});
    box.put("a", Value::integer(3));
    std::vector<std::string> seen;
    auto watchA = box.watch("a", [&](const BoxEvent& event) { seen.push_back(describe(event)); });
    auto watchB = box.watch("b", [&](const BoxEvent& event) { seen.push_back(describe(event)); });

    box.clear();
    EXPECT_EQ(readFile(boxFile()).size(), 0u);
    EXPECT_EQ(box.length(), 0u);
    // The overwrite of "a" left a dead entry, and clearing the box resets that count to zero.
    EXPECT_EQ(box.deadEntries(), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"\"a\" deleted", "\"b\" deleted"}));

    box.put("c", Value::integer(4));
    reopen();
    EXPECT_EQ(open().keys(), std::vector<BoxKey>{"c"});
}

struct FailingWriteCase {
    const char* name;
    // Bytes of the batch that still fit on the "disk".
    std::size_t room;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailingWriteCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FailingWriteTest : public BoxWriteTest, public ::testing::WithParamInterface<FailingWriteCase> {};

TEST_P(FailingWriteTest, BatchIsUndoneAndReported) {
    Box& box = open();
    box.putAll({{"a", note("old a", 1)}, {"b", note("old b", 2)}});
    const Bytes before = readFile(boxFile());
    std::vector<std::string> seen;
    auto watchA = box.watch("a", [&](const BoxEvent& event) { seen.push_back(describe(event)); });
    auto watchC = box.watch("c", [&](const BoxEvent& event) { seen.push_back(describe(event)); });

    {
        // Caps the file at its current size plus room, so with room 0 nothing fits and with room
        // 30 only part of the batch is written.
        FileSizeLimit limit(before.size() + GetParam().room);
        ASSERT_TRUE(limit.ok());
        try {
            box.putAll({{"a", note("new a", 10)}, {"c", note("new c", 30)}});
            FAIL() << "the write did not fail";
        } catch (const BoxIoError& error) {
            EXPECT_NE(std::string(error.what()).find("Could not write to box \"box\""), std::string::npos);
        }
    }
    // Both new values are announced first. Then the batch is undone: "c", which did not exist
    // before, is reported deleted, and "a" is reported back at its old value.
    EXPECT_EQ(seen, (std::vector<std::string>{"\"a\"=new a", "\"c\"=new c", "\"c\" deleted", "\"a\"=old a"}));
    EXPECT_EQ(box.get("a")->asRecord<Note>().title, "old a");
    EXPECT_FALSE(box.containsKey("c"));
    EXPECT_EQ(box.deadEntries(), 0u);
    // Any partly written bytes are removed again, so the file matches the snapshot.
    EXPECT_EQ(readFile(boxFile()), before);

    // With room again the box goes on, and nothing earlier was lost.
    box.put("d", note("after", 4));
    reopen();
    Box& reopened = open();
    EXPECT_EQ(reopened.get("a")->asRecord<Note>().title, "old a");
    EXPECT_EQ(reopened.get("b")->asRecord<Note>().title, "old b");
    EXPECT_EQ(reopened.get("d")->asRecord<Note>().title, "after");
    EXPECT_FALSE(reopened.containsKey("c"));
}

INSTANTIATE_TEST_SUITE_P(FullDisk, FailingWriteTest,
                         ::testing::Values(FailingWriteCase{"NoByteFits", 0}, FailingWriteCase{"ShortWrite", 30}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavo::boxstore::testing
