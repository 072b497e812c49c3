// Opening a box: torn-tail recovery, frames that stop the open, the lock against a second
// opener, names, folders and an interrupted compaction.

#include "boxstore/box_store.h"
#include "boxstore/box_store_error.h"
#include "boxstore/tests/test_support.h"
#include "boxstore/tests/test_types.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace tavo::boxstore::testing {
namespace {

namespace fs = std::filesystem;

// Three complete frames under the text keys "a", "b" and "c". After any recovery, the file must be
// cut back to exactly these bytes.
const Bytes trueValue{3, 1};

Bytes goodFrames() {
    Bytes bytes = frame(textKey("a"), trueValue);
    append(bytes, frame(textKey("b"), textValue("second")));
    append(bytes, frame(textKey("c"), {3, 0}));
    return bytes;
}

// The frame that the tail cases cut or damage. Its longer text value leaves room to cut inside the
// value.
Bytes lastFrame() {
    return frame(textKey("d"), textValue("the torn one"));
}

// Copies the first count bytes. count must not exceed bytes.size().
Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

struct TailCase {
    const char* name;
    Bytes tail;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TailCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class TornTailTest : public ::testing::TestWithParam<TailCase> {};

// A damaged last frame is treated as a write that was torn off: the frames before it load, and the
// tail is cut from the file.
TEST_P(TornTailTest, OpensWithEarlierFramesAndCutsTheTail) {
    TemporaryFolder folder;
    Bytes contents = goodFrames();
    append(contents, GetParam().tail);
    writeFile(folder.file("torn.box"), contents);
    {
        auto store = makeStore(folder.path());
        Box& box = store->openBox("torn");
        EXPECT_EQ(box.length(), 3u);
        EXPECT_EQ(box.get("b")->asText(), "second");
        EXPECT_FALSE(box.containsKey("d"));
        // The open itself truncates the file, before any new write.
        EXPECT_EQ(readFile(folder.file("torn.box")), goodFrames());
        // Writing goes on from the end of the last good frame.
        box.put("e", Value::integer(5));
    }
    auto store = makeStore(folder.path());
    Box& box = store->openBox("torn");
    // Four entries after reopening show that "e" was appended right after the good frames rather
    // than behind leftover garbage.
    EXPECT_EQ(box.length(), 4u);
    EXPECT_EQ(box.get("e")->asInteger(), 5);
}

Bytes withFlippedLastByte(Bytes bytes) {
    // The last byte of a frame belongs to its checksum, so flipping all its bits leaves a complete
    // frame with a checksum that does not match.
    bytes.back() ^= 0xff;
    return bytes;
}

// Keeps everything after the first four bytes of frameBytes and puts the given length in front of
// it. frameBytes must be at least four bytes long.
Bytes withLength(std::uint32_t length, const Bytes& frameBytes) {
    Bytes bytes = uint32Bytes(length);
    bytes.insert(bytes.end(), frameBytes.begin() + 4, frameBytes.end());
    return bytes;
}

// The cut points run from inside the length field, through the key and the value, to the final
// checksum byte. The last two cases keep every byte but give a length that is too small or reaches
// past the file's end.
INSTANTIATE_TEST_SUITE_P(Tails, TornTailTest,
                         ::testing::Values(TailCase{"CutInLengthField", firstBytes(lastFrame(), 2)},
                                           TailCase{"CutInKey", firstBytes(lastFrame(), 6)},
                                           TailCase{"CutInValue", firstBytes(lastFrame(), lastFrame().size() - 8)},
                                           TailCase{"CutInChecksum", firstBytes(lastFrame(), lastFrame().size() - 1)},
                                           TailCase{"BadChecksum", withFlippedLastByte(lastFrame())},
                                           TailCase{"LengthBelowEight", withLength(7, lastFrame())},
                                           TailCase{"LengthPastTheEnd", withLength(1000, lastFrame())}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(BoxOpenTest, BadChecksumInTheMiddleDiscardsEverythingFromThere) {
    TemporaryFolder folder;
    Bytes contents = frame(textKey("a"), trueValue);
    const std::size_t goodEnd = contents.size();
    Bytes broken = frame(textKey("b"), trueValue);
    // Flipping one bit inside b's frame breaks its checksum. The valid frame c that follows is
    // discarded too, because loading stops at the first bad frame.
    broken[6] ^= 0x01;
    append(contents, broken);
    append(contents, frame(textKey("c"), trueValue));
    writeFile(folder.file("middle.box"), contents);

    auto store = makeStore(folder.path());
    Box& box = store->openBox("middle");
    EXPECT_EQ(box.keys(), std::vector<BoxKey>{"a"});
    // The file is cut back to the end of frame a.
    EXPECT_EQ(readFile(folder.file("middle.box")).size(), goodEnd);
}

struct UnreadableCase {
    const char* name;
    Bytes frameBytes;
    const char* typeName;
    const char* message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const UnreadableCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class UnreadableFrameTest : public ::testing::TestWithParam<UnreadableCase> {};

// Unlike a torn tail, a complete frame whose content cannot be decoded makes the open throw, and
// the file is not truncated.
TEST_P(UnreadableFrameTest, StopsTheOpenAndLeavesTheFileAsItWas) {
    const UnreadableCase& param = GetParam();
    TemporaryFolder folder;
    Bytes contents = frame(textKey("a"), trueValue);
    append(contents, param.frameBytes);
    writeFile(folder.file("bad.box"), contents);

    for (int attempt = 0; attempt < 2; ++attempt) { // the failed open released its lock
        auto store = makeStore(folder.path());
        try {
            store->openBox("bad");
            FAIL() << "opened";
        } catch (const BoxStoreError& error) {
            EXPECT_EQ(error.typeName(), param.typeName);
            EXPECT_NE(std::string(error.what()).find(param.message), std::string::npos) << error.what();
        }
    }
    // Both failed opens left every byte in place, including the unreadable frame.
    EXPECT_EQ(readFile(folder.file("bad.box")), contents);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, UnreadableFrameTest,
    ::testing::Values(UnreadableCase{"UnknownKeyKind", frame({2, 1, 'x', 3, 1}), "BoxFormatError",
                                     "Unsupported key type. Frame might be corrupted."},
                      UnreadableCase{"UnknownTypeId", frame(textKey("x"), {50, 0}), "UnknownTypeError",
                                     "no adapter is registered for typeId 18"},
                      UnreadableCase{"TagTheStoreNeverWrites", frame(textKey("x"), {5, 0, 0, 0, 0}), "BoxFormatError",
                                     "Unsupported value tag 5"},
                      UnreadableCase{"ValueRunningPastItsFrame", frame(textKey("x"), {4, 9, 0, 0, 0, 'a'}),
                                     "BoxFormatError", "Frame might be corrupted"},
                      UnreadableCase{"RecordTextFieldRunningPastItsFrame",
                                     frame(textKey("x"), {39, 1, 0, 4, 9, 0, 0, 0, 'a'}), "BoxFormatError",
                                     "Frame might be corrupted"},
                      UnreadableCase{"RecordTextFieldOfAnotherKind", frame(textKey("x"), {39, 1, 0, 3, 1}),
                                     "BoxFormatError", "Expected a value of kind text, found boolean."},
                      // A field the adapter never asks for is decoded all the same.
                      UnreadableCase{"UnknownTypeInAFieldNobodyReads",
                                     frame(textKey("x"), {39, 2, 0, 4, 1, 0, 0, 0, 'a', 9, 50, 0}), "UnknownTypeError",
                                     "no adapter is registered for typeId 18"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// "k" is replaced once and then deleted, which gives the count of 2 dead entries. "j" stays live.
TEST(BoxOpenTest, CountsReplacedAndDeletedEntriesAsDeadAtLoad) {
    TemporaryFolder folder;
    Bytes contents = frame(textKey("k"), {3, 0});
    append(contents, frame(textKey("k"), {3, 1}));
    append(contents, frame(textKey("j"), {3, 1}));
    append(contents, frame(textKey("k"), {}));
    writeFile(folder.file("dead.box"), contents);

    auto store = makeStore(folder.path());
    Box& box = store->openBox("dead");
    EXPECT_EQ(box.keys(), std::vector<BoxKey>{"j"});
    EXPECT_EQ(box.deadEntries(), 2u);
}

// Tries to open `name` in a forked child; returns the child's exit code and error text.
std::pair<int, std::string> openInChildProcess(const std::string& folder, const std::string& name) {
    // The child reports its error text through this pipe. Its exit code is 0 on success, 3 for a
    // lock error and 4 for any other exception.
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, "pipe failed"};
    const pid_t child = ::fork();
    // fork returns 0 in the child. The child closes the read end and keeps only the write end.
    if (child == 0) {
        ::close(fds[0]);
        int code = 0;
        std::string message;
        try {
            BoxStore store(folder);
            store.openBox(name);
        } catch (const BoxLockedError& error) {
            code = 3;
            message = error.what();
        } catch (const std::exception& error) {
            code = 4;
            message = error.what();
        }
        // _exit leaves without running atexit handlers or flushing stdio. The store has already
        // been destroyed when the try block ended.
        [[maybe_unused]] auto written = ::write(fds[1], message.data(), message.size());
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[512];
    // Reads until end of file, which arrives once the child has exited and the parent has closed
    // its own write end.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, message};
}

TEST(BoxLockTest, SecondProcessCannotOpenAnOpenBox) {
    TemporaryFolder folder;
    auto store = makeStore(folder.path());
    store->openBox("shared");

    const auto [code, message] = openInChildProcess(folder.path(), "shared");
    EXPECT_EQ(code, 3) << message;
    EXPECT_NE(message.find("Box \"shared\" is already open"), std::string::npos) << message;

    // Destroying the store releases its lock, so the next child opens the box and exits with 0.
    store.reset();
    EXPECT_EQ(openInChildProcess(folder.path(), "shared").first, 0);
}

TEST(BoxLockTest, SecondStoreInTheSameProcessCannotOpenIt) {
    TemporaryFolder folder;
    auto first = makeStore(folder.path());
    Box& box = first->openBox("shared");
    box.put("k", Value::integer(1));

    auto second = makeStore(folder.path());
    // "SHARED" maps to the same lowercased box, so the lock holds regardless of the case of the
    // name.
    EXPECT_THROW(second->openBox("SHARED"), BoxLockedError);
    first.reset();
    // Once the first store is gone, the second can open the box and sees the value written
    // earlier.
    EXPECT_EQ(second->openBox("shared").get("k")->asInteger(), 1);
}

TEST(BoxLockTest, LockFileHoldsTheIsolationFlag) {
    TemporaryFolder folder;
    // The lock file is prefilled with content longer than the flag JSON. The exact match below
    // shows the file is rewritten and truncated, not overwritten in place.
    writeFile(folder.file("flag.lock"), {'{', '}', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
    auto store = makeStore(folder.path());
    store->openBox("flag");
    const Bytes lock = readFile(folder.file("flag.lock"));
    EXPECT_EQ(std::string(lock.begin(), lock.end()), R"({"isolated":false})");
}

TEST(BoxOpenTest, NamesAreLowerCasedAndFoldersCreated) {
    TemporaryFolder folder;
    // The trailing slash and the missing intermediate folders must both be handled.
    const std::string nested = folder.path() + "/a/b/";
    BoxStore store(nested);
    Box& box = store.openBox("App_Settings_Box");
    EXPECT_EQ(box.name(), "app_settings_box");
    EXPECT_EQ(box.path(), folder.path() + "/a/b/app_settings_box.box");
    EXPECT_TRUE(fs::exists(box.path()));
    EXPECT_TRUE(fs::exists(folder.path() + "/a/b/app_settings_box.lock"));
    // box() finds an already open box by name in any case and returns that same object.
    EXPECT_EQ(&store.box("APP_SETTINGS_BOX"), &box);
    EXPECT_EQ(&store.openBox("app_settings_box"), &box);
    // box() throws for a name that has not been opened, where openBox would open it.
    EXPECT_THROW(store.box("other"), BoxStoreError);
}

TEST(BoxOpenTest, NamesThatAreNotPlainFileNamesAreRefused) {
    TemporaryFolder folder;
    BoxStore store(folder.path());
    for (const char* name : {"", ".", "..", "../escape", "a/b"})
        EXPECT_THROW(store.openBox(name), BoxStoreError) << name;
}

// With only the compaction file present, the open treats it as the finished result and moves it
// into place as the box file.
TEST(BoxOpenTest, InterruptedCompactionWithOnlyTheCompactionFileIsFinished) {
    TemporaryFolder folder;
    writeFile(folder.file("half.boxc"), goodFrames());

    auto store = makeStore(folder.path());
    Box& box = store->openBox("half");
    EXPECT_EQ(box.length(), 3u);
    EXPECT_FALSE(fs::exists(folder.file("half.boxc")));
    EXPECT_EQ(readFile(folder.file("half.box")), goodFrames());
}

// When both files exist, the box file wins and the partial compaction file is deleted.
TEST(BoxOpenTest, LeftoverCompactionFileBesideTheBoxFileIsDropped) {
    TemporaryFolder folder;
    writeFile(folder.file("both.box"), goodFrames());
    writeFile(folder.file("both.boxc"), frame(textKey("partial"), trueValue));

    auto store = makeStore(folder.path());
    Box& box = store->openBox("both");
    EXPECT_EQ(box.length(), 3u);
    EXPECT_FALSE(box.containsKey("partial"));
    EXPECT_FALSE(fs::exists(folder.file("both.boxc")));
}

} // namespace
} // namespace tavo::boxstore::testing
