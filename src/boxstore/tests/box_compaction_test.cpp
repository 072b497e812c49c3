// Compaction: when it runs, what the file holds afterwards, and how it fails.

#include "boxstore/box_store.h"
#include "boxstore/box_store_error.h"
#include "boxstore/tests/test_support.h"
#include "boxstore/tests/test_types.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <filesystem>

namespace tavo::boxstore::testing {
namespace {

namespace fs = std::filesystem;

class BoxCompactionTest : public ::testing::Test {
protected:
    Box& open() { return store_->openBox("box"); }
    std::string boxFile() const { return folder_.file("box.box"); }
    std::string compactionFile() const { return folder_.file("box.boxc"); }
    std::size_t fileSize() const { return readFile(boxFile()).size(); }

    TemporaryFolder folder_;
    std::unique_ptr<BoxStore> store_ = makeStore(folder_.path());
};

struct ThresholdCase {
    const char* name;
    int liveKeys;
    int replacements;
    bool compacted;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ThresholdCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CompactionThresholdTest : public BoxCompactionTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(CompactionThresholdTest, RunsWhenMoreThan60DeadAndOver15PercentOfLive) {
    const ThresholdCase& param = GetParam();
    Box& box = open();
    std::vector<std::pair<BoxKey, Value>> initial;
    for (int i = 0; i < param.liveKeys; ++i)
        initial.emplace_back(std::uint32_t(i), note("v", 0));
    box.putAll(std::move(initial));
    const std::size_t liveBytes = fileSize();
    for (int i = 0; i < param.replacements; ++i)
        box.put(std::uint32_t{0}, note("v", 0)); // same size, so the live bytes stay the same

    EXPECT_EQ(fileSize() == liveBytes, param.compacted) << fileSize();
    EXPECT_EQ(box.deadEntries(), param.compacted ? 0u : std::size_t(param.replacements));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, CompactionThresholdTest,
                         ::testing::Values(ThresholdCase{"SixtyDeadIsNotEnough", 1, 60, false},
                                           ThresholdCase{"SixtyOneDeadOfOneLive", 1, 61, true},
                                           ThresholdCase{"RatioAtFifteenPercent", 420, 63, false},
                                           ThresholdCase{"RatioAboveFifteenPercent", 400, 61, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(BoxCompactionTest, KeepsLiveFramesVerbatimInFileOrderAndGoesOnAppending) {
    Box& box = open();
    box.put("b", Value::integer(1));
    box.put("a", Value::integer(2));
    box.put("b", Value::integer(3));
    box.put("gone", Value::integer(4));
    box.deleteAll({"gone"});
    box.compact();

    // "a" was written before the last "b", so it comes first.
    Bytes expected = frame(textKey("a"), {1, 0, 0, 0, 0, 0, 0, 0, 0x40});
    append(expected, frame(textKey("b"), {1, 0, 0, 0, 0, 0, 0, 0x08, 0x40}));
    EXPECT_EQ(hex(readFile(boxFile())), hex(expected));
    EXPECT_EQ(box.deadEntries(), 0u);
    EXPECT_FALSE(fs::exists(compactionFile()));

    // Offsets after compaction are right: a second compaction copies the same frames.
    box.put("c", Value::integer(5));
    box.put("a", Value::integer(6));
    box.compact();
    store_.reset();
    store_ = makeStore(folder_.path());
    EXPECT_EQ(open().keys(), (std::vector<BoxKey>{"a", "b", "c"}));
    EXPECT_EQ(open().get("a")->asInteger(), 6);
    EXPECT_EQ(open().get("b")->asInteger(), 3);
}

TEST_F(BoxCompactionTest, BoxFileEndingEarlyFailsWithUnexpectedEof) {
    Box& box = open();
    box.putAll({{"a", note("one", 1)}, {"b", note("two", 2)}});
    const Bytes contents = readFile(boxFile());
    ASSERT_EQ(::truncate(boxFile().c_str(), static_cast<off_t>(contents.size() - 5)), 0);

    try {
        box.compact();
        FAIL() << "compacted a short file";
    } catch (const BoxStoreError& error) {
        EXPECT_STREQ(error.what(), "Could not compact box: Unexpected EOF.");
    }
    EXPECT_FALSE(fs::exists(compactionFile()));
    EXPECT_EQ(readFile(boxFile()).size(), contents.size() - 5);
}

TEST_F(BoxCompactionTest, FailedRenameRemovesTheCompactionFile) {
    Box& box = open();
    box.put("a", Value::integer(1));
    // A directory where the box file was: the compaction file cannot be renamed over it.
    fs::remove(boxFile());
    fs::create_directory(boxFile());
    fs::create_directory(boxFile() + "/inside");

    try {
        box.compact();
        FAIL() << "compacted over a directory";
    } catch (const BoxIoError& error) {
        EXPECT_NE(std::string(error.what()).find("renaming the compaction file failed"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(fs::exists(compactionFile()));
    // The box file could not be reopened either, so the box refuses writes instead of losing them.
    EXPECT_THROW(box.put("b", Value::integer(2)), BoxStoreError);
    EXPECT_EQ(box.get("a")->asInteger(), 1);
}

TEST_F(BoxCompactionTest, FailedAutomaticCompactionLeavesTheBatchWritten) {
    std::vector<std::string> notes;
    store_->setDiagnosticHandler([&](const std::string& note) { notes.push_back(note); });
    Box& box = open();
    for (int i = 0; i < 61; ++i)
        box.put("k", Value::integer(i));
    // The compaction file's name is taken by a directory, so compaction cannot create it.
    fs::create_directory(compactionFile());

    EXPECT_NO_THROW(box.put("k", Value::integer(61)));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("compaction failed"), std::string::npos) << notes[0];
    fs::remove(compactionFile());
    store_.reset();
    store_ = makeStore(folder_.path());
    EXPECT_EQ(open().get("k")->asInteger(), 61);
}

} // namespace
} // namespace tavo::boxstore::testing
