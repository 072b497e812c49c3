// What reaches the disk: tagged values, keys and frames, byte for byte, and that they read back.

#include "boxstore/box_store.h"
#include "boxstore/box_store_error.h"
#include "boxstore/tests/test_support.h"
#include "boxstore/tests/test_types.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace tavo::boxstore::testing {
namespace {

// Builds the bytes that a std::uint32_t key should take in a frame: a leading 0 byte, then the key
// as uint32Bytes lays it out. The expected files below are built from it.
Bytes intKey(std::uint32_t key) {
    Bytes bytes{0};
    append(bytes, uint32Bytes(key));
    return bytes;
}

// Joins the parts in the order given. This lets a case put literal tag bytes in front of
// doubleBytes output in a single expression.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        append(all, part);
    return all;
}

// One round-trip case: the value to put, the bytes expected for the value alone (without key or
// frame), and a name that becomes the test name.
struct ValueCase {
    const char* name;
    Value value;
    Bytes encoded;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ValueCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class TaggedValueTest : public ::testing::TestWithParam<ValueCase> {};

// Compares what the store can compare without knowing record types: kind and content.
void expectSameValue(const Value& expected, const Value& actual) {
    // ASSERT rather than EXPECT, so a kind mismatch stops here before any as* accessor is called
    // on a value of the wrong kind.
    ASSERT_EQ(expected.kind(), actual.kind()) << actual.describeKind();
    switch (expected.kind()) {
    case Value::Kind::null:
        return;
    case Value::Kind::integer:
        EXPECT_EQ(expected.asInteger(), actual.asInteger());
        return;
    case Value::Kind::floating:
        // This is an exact comparison. Every floating value in the cases is exactly representable,
        // so it must come back bit-equal.
        EXPECT_EQ(expected.asDouble(), actual.asDouble());
        return;
    case Value::Kind::boolean:
        EXPECT_EQ(expected.asBool(), actual.asBool());
        return;
    case Value::Kind::text:
        EXPECT_EQ(expected.asText(), actual.asText());
        return;
    case Value::Kind::dateTime:
        EXPECT_EQ(expected.asDateTime(), actual.asDateTime());
        return;
    case Value::Kind::list:
        // Sizes are asserted first so the element loop never indexes past the end of the shorter
        // list.
        ASSERT_EQ(expected.asList().size(), actual.asList().size());
        for (std::size_t i = 0; i < expected.asList().size(); ++i)
            expectSameValue(expected.asList()[i], actual.asList()[i]);
        return;
    case Value::Kind::record:
        // Only Note and Color records appear in these tests, so any record that is not a Note is
        // compared as a Color.
        if (expected.holdsRecord<Note>())
            EXPECT_EQ(expected.asRecord<Note>(), actual.asRecord<Note>());
        else
            EXPECT_EQ(expected.asRecord<Color>(), actual.asRecord<Color>());
        return;
    }
}

TEST_P(TaggedValueTest, IsWrittenByteForByteAndReadsBack) {
    const ValueCase& param = GetParam();
    TemporaryFolder folder;
    {
        // The store lives only in this block, so it is destroyed and its box lock released before
        // the file is read and a second store opens the same box.
        auto store = makeStore(folder.path());
        store->openBox("values").put(std::uint32_t{1}, param.value);
    }
    // The whole file must be exactly one frame holding key 1 and the case's bytes. Comparing hex
    // strings makes a mismatch print readable bytes.
    EXPECT_EQ(hex(readFile(folder.file("values.box"))), hex(frame(intKey(1), param.encoded)));

    auto store = makeStore(folder.path());
    const auto read = store->openBox("values").get(std::uint32_t{1});
    ASSERT_TRUE(read.has_value());
    expectSameValue(param.value, *read);
}

// IntegerAsDouble and Double share the same doubleBytes payload and differ only in the leading
// tag, which is how the kind survives the round trip. The two date-time cases differ only in the
// trailing byte that follows the flag.
INSTANTIATE_TEST_SUITE_P(
    Tags, TaggedValueTest,
    ::testing::Values(ValueCase{"Null", Value(), {0}},
                      ValueCase{"IntegerAsDouble", Value::integer(-42), concat({{1}, doubleBytes(-42.0)})},
                      ValueCase{"Double", Value::floating(1.5), concat({{2}, doubleBytes(1.5)})},
                      ValueCase{"True", Value::boolean(true), {3, 1}},
                      ValueCase{"False", Value::boolean(false), {3, 0}},
                      ValueCase{"Utf8Text", Value::text("h\xc3\xa9"), {4, 3, 0, 0, 0, 'h', 0xc3, 0xa9}},
                      ValueCase{"EmptyText", Value::text(""), {4, 0, 0, 0, 0}},
                      ValueCase{"GenericList", Value::list({Value::integer(1), Value::text("a"), Value()}),
                                concat({{10, 3, 0, 0, 0, 1}, doubleBytes(1.0), {4, 1, 0, 0, 0, 'a', 0}})},
                      ValueCase{"LocalDateTime", Value::dateTime({1700000000123, false}),
                                concat({{18}, doubleBytes(1700000000123.0), {0}})},
                      ValueCase{"UtcDateTime", Value::dateTime({-1, true}), concat({{18}, doubleBytes(-1.0), {1}})},
                      ValueCase{"Record", note("n", 2),
                                concat({{39, 2, 0, 4, 1, 0, 0, 0, 'n', 1, 1}, doubleBytes(2.0)})},
                      ValueCase{"OneByteRecord", Value::record(Color::green), {40, 1}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Integers and date-time milliseconds are kept as doubles: a number without an exact double
// would come back as another number, and 2^63 and up would make the next open fail.
struct UnreadableCase {
    const char* name;
    Value value;
};

void PrintTo(const UnreadableCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class UnreadableValueTest : public ::testing::TestWithParam<UnreadableCase> {};

// A value that could not be read back must be refused before anything reaches the disk, and the
// box must stay usable afterwards.
TEST_P(UnreadableValueTest, IsRefusedAndTheBoxStillOpens) {
    TemporaryFolder folder;
    {
        auto store = makeStore(folder.path());
        Box& box = store->openBox("values");
        // Seeds one entry, so there is an earlier state that the failed batch must leave
        // untouched.
        box.put("kept", Value::integer(1));
        const Bytes before = readFile(folder.file("values.box"));
        try {
            // The bad value comes after a good one in the same batch. The absence of "new"
            // afterwards shows that the whole batch is refused, not only the bad entry.
            box.putAll({{"new", Value::integer(2)}, {"bad", GetParam().value}});
            FAIL() << "wrote a value that cannot be read back";
        } catch (const BoxStoreError& error) {
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(std::string(error.what()).rfind("Cannot write, ", 0), 0u) << error.what();
        }
        EXPECT_FALSE(box.containsKey("new"));
        EXPECT_FALSE(box.containsKey("bad"));
        // The file must be byte-identical to the snapshot, so not even a partial frame was
        // appended.
        EXPECT_EQ(readFile(folder.file("values.box")), before);
    }
    // Reopening proves the file still loads, holding only the seeded entry.
    auto store = makeStore(folder.path());
    Box& box = store->openBox("values");
    EXPECT_EQ(box.length(), 1u);
    EXPECT_EQ(box.get("kept")->asInteger(), 1);
}

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t twoTo53 = std::int64_t{1} << 53;

// Above 2^53, doubles are spaced two or more apart. For example, 2^53 + 1 rounds to 2^53 and would
// read back as a different integer. int64Max rounds up to 2^63, which is outside the int64 range.
// The last two cases show that the check reaches values nested inside lists and records.
INSTANTIATE_TEST_SUITE_P(
    Values, UnreadableValueTest,
    ::testing::Values(UnreadableCase{"LargestInteger", Value::integer(int64Max)},
                      // Its double is 2^63, one past the largest 64-bit integer.
                      UnreadableCase{"IntegerJustBelow2To63", Value::integer(int64Max - 511)},
                      UnreadableCase{"IntegerWithoutExactDouble", Value::integer(twoTo53 + 1)},
                      UnreadableCase{"NegativeIntegerWithoutExactDouble", Value::integer(-twoTo53 - 1)},
                      UnreadableCase{"DateTimeAtLargestMilliseconds", Value::dateTime({int64Max, false})},
                      UnreadableCase{"DateTimeWithoutExactDouble", Value::dateTime({twoTo53 + 1, true})},
                      UnreadableCase{"InsideAList", Value::list({Value::integer(1), Value::integer(int64Max)})},
                      UnreadableCase{"InsideARecord", note("n", int64Max)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// These values are all exactly representable as doubles. int64Max - 1023 is 2^63 - 1024, the
// largest double below 2^63, and 2^53 + 2 is exact because it is even. All of them must read back
// unchanged.
TEST(BoxValueRangeTest, NumbersAtTheEdgesOfTheExactRangeReadBack) {
    constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
    const std::vector<Value> values{Value::integer(twoTo53),           Value::integer(-twoTo53),
                                    Value::integer(twoTo53 + 2),       Value::integer(int64Min),
                                    Value::integer(int64Max - 1023),   Value::dateTime({twoTo53, false}),
                                    Value::dateTime({int64Min, true}), Value::dateTime({-62135596800000, false})};
    TemporaryFolder folder;
    {
        auto store = makeStore(folder.path());
        Box& box = store->openBox("edges");
        // Each value is stored under its index as an integer key, so the read loop can pair keys
        // with expected values.
        for (std::uint32_t key = 0; key < values.size(); ++key)
            box.put(key, values[key]);
    }
    auto store = makeStore(folder.path());
    Box& box = store->openBox("edges");
    for (std::uint32_t key = 0; key < values.size(); ++key) {
        const auto read = box.get(key);
        ASSERT_TRUE(read.has_value()) << key;
        expectSameValue(values[key], *read);
    }
}

// Ten fields (more than fit inline), unknown indices, and a later duplicate of field 0 that wins.
TEST(RecordFieldsTest, ManyFieldsWithDuplicatesReadTheLatestValue) {
    Bytes record{39, 10, 0};
    append(record, textValue("first"));
    // Indices 3, 5 and 7 get a three-byte field, and 2, 4, 6 and 8 get a text field. None of these
    // indices is one the Note adapter is expected to read.
    for (std::uint8_t index = 2; index < 9; ++index)
        append(record, index % 2 ? Bytes{index, 3, 1} : concat({{index}, textValue("unknown")}));
    // The trailing 0 starts a second entry for field 0, whose text follows on the next line.
    append(record, concat({{1, 1}, doubleBytes(5.0), {0}}));
    append(record, textValue("latest"));
    TemporaryFolder folder;
    // The file is written directly, so the reader is fed a layout with duplicate and unknown
    // fields.
    writeFile(folder.file("notes.box"), frame(textKey("n"), record));
    auto store = makeStore(folder.path());
    // Field 0 reads as "latest", not "first", and the count 5 comes from field 1.
    EXPECT_EQ(store->openBox("notes").get("n")->asRecord<Note>(), (Note{"latest", 5}));
}

TEST(BoxFrameTest, TextKeyAndDeletionFramesHaveTheirLayout) {
    TemporaryFolder folder;
    {
        auto store = makeStore(folder.path());
        Box& box = store->openBox("frames");
        box.put("k", Value::boolean(true));
        // Deleting the key appends a second frame rather than rewriting the first one.
        box.deleteAll({"k"});
    }
    // The deletion is the key followed directly by the checksum.
    Bytes expected = frame(textKey("k"), {3, 1});
    // A deletion frame is a frame for the key with an empty value.
    append(expected, frame(textKey("k"), {}));
    EXPECT_EQ(hex(readFile(folder.file("frames.box"))), hex(expected));
}

TEST(BoxFrameTest, TextKeyOf255BytesIsStoredAndLongerKeysAreRefused) {
    TemporaryFolder folder;
    const std::string longest(255, 'k');
    {
        auto store = makeStore(folder.path());
        Box& box = store->openBox("keys");
        box.put(longest, Value::integer(7));
        // The 256-byte key is refused with an error, and the entry count stays at 1.
        EXPECT_THROW(box.put(longest + "k", Value::integer(8)), BoxStoreError);
        EXPECT_EQ(box.length(), 1u);
    }
    // The file holds only the 255-byte key's frame, so the refused put wrote nothing.
    EXPECT_EQ(readFile(folder.file("keys.box")), frame(textKey(longest), concat({{1}, doubleBytes(7.0)})));
    auto store = makeStore(folder.path());
    ASSERT_TRUE(store->openBox("keys").get(longest).has_value());
    EXPECT_EQ(store->openBox("keys").get(longest)->asInteger(), 7);
}

TEST(TypeRegistryTest, SecondAdapterForATypeIdIsRefused) {
    // The folder does not exist. Registering adapters needs no files, because no box is opened.
    BoxStore store("/nonexistent");
    store.registerAdapter(std::make_unique<NoteAdapter>());
    try {
        store.registerAdapter(std::make_unique<NoteAdapter>());
        FAIL() << "registered twice";
    } catch (const BoxStoreError& error) {
        // The whole message is compared, including the typeId that the Note adapter carries.
        EXPECT_STREQ(error.what(), "There is already a TypeAdapter for typeId 7.");
    }
}

TEST(TypeRegistryTest, TypeIdsBeyondTheTagRangeAreRefused) {
    class FarAdapter : public TypeAdapter<int> {
    public:
        // Built with typeId 224, which the test expects registration to refuse.
        FarAdapter() : TypeAdapter(224) {}
        // These bodies never run, because registration throws first.
        int read(BinaryReader&) const override { return 0; }
        void write(BinaryWriter&, const int&) const override {}
    };
    BoxStore store("/nonexistent");
    EXPECT_THROW(store.registerAdapter(std::make_unique<FarAdapter>()), BoxStoreError);
}

TEST(BoxWriteTypeTest, UnregisteredTypeFailsWithoutChangingAnything) {
    struct Unregistered {};
    TemporaryFolder folder;
    auto store = makeStore(folder.path());
    Box& box = store->openBox("types");
    box.put("kept", Value::integer(1));
    int events = 0;
    // The watcher is on "new", the valid entry of the batch. A count of zero shows that a refused
    // batch notifies nobody, not even for its good entries.
    auto subscription = box.watch("new", [&](const BoxEvent&) { ++events; });
    const Bytes before = readFile(folder.file("types.box"));

    try {
        box.putAll({{"new", Value::integer(2)}, {"bad", Value::record(Unregistered{})}});
        FAIL() << "wrote an unregistered type";
    } catch (const UnknownTypeError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot write, unknown type: ", 0), 0u) << error.what();
        // typeName reports the concrete error class.
        EXPECT_EQ(error.typeName(), "UnknownTypeError");
    }
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(box.containsKey("new"));
    EXPECT_EQ(readFile(folder.file("types.box")), before);
}

} // namespace
} // namespace tavo::boxstore::testing
