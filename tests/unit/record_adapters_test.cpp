// The app's stored record types on disk: exact layouts, defaults for missing fields, fallbacks
// for unknown enumeration bytes, and the settings box's compaction.

#include "app/record_adapters.h"
#include "boxstore/box_store.h"
#include "boxstore/box_store_error.h"
#include "boxstore/tests/test_support.h"
#include "features/auth_ui/domain/entities/login_history.h"
#include "features/logs/domain/entities/activity_record.h"
#include "features/settings/domain/entities/app_settings.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QDateTime>

#include <memory>

namespace tavo {
namespace {

using boxstore::Box;
using boxstore::BoxStore;
using boxstore::Value;
using namespace boxstore::testing;

// Adapters are registered right after construction, so every box opened later from this store can
// encode and decode the app's record types; the compaction test builds its comparison store the
// same way.
std::unique_ptr<BoxStore> makeAppStore(const std::string& folder) {
    auto store = std::make_unique<BoxStore>(folder);
    registerRecordAdapters(*store);
    return store;
}

// Joins the byte pieces in the given order; an empty list gives an empty buffer.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        append(all, part);
    return all;
}

// Builds the stored form of a time from epoch milliseconds, ending in a zero UTC byte, which the
// instants test below shows is ignored on read.
Bytes dateTimeBytes(qint64 milliseconds) {
    return concat({{18}, doubleBytes(static_cast<double>(milliseconds)), {0}});
}

// Each test gets its own temporary folder and a store with the adapters registered; store_ is
// declared after folder_, so the folder exists when the store is built and is destroyed only after
// it.
class RecordAdaptersTest : public ::testing::Test {
protected:
    // Writes one frame holding `record` under "singleton" and opens the box on it.
    Box& openWith(const Bytes& record) {
        // The file is written before the box is opened, so its bytes are parsed at open; a record
        // that cannot be decoded throws from this call, which the required-field test relies on.
        writeFile(folder_.file("records.box"), frame(textKey("singleton"), record));
        return store_->openBox("records");
    }
    // Raw bytes of a box's file, so tests can compare exact layouts.
    Bytes fileOf(const std::string& box) const { return readFile(folder_.file(box + ".box")); }
    void reopen() {
        // The old store is destroyed before the new one is built, so the new store sees only what
        // reached the box files.
        store_.reset();
        store_ = makeAppStore(folder_.path());
    }

    TemporaryFolder folder_;
    std::unique_ptr<BoxStore> store_ = makeAppStore(folder_.path());
};

TEST_F(RecordAdaptersTest, DefaultSettingsAreTheDocumented38Bytes) {
    // A default settings record saved under "singleton" must produce exactly this frame, byte for
    // byte.
    store_->openBox("app_settings_box").put("singleton", Value::record(AppSettings{}));
    EXPECT_EQ(hex(fileOf("app_settings_box")),
              "26 00 00 00 01 09 73 69 6e 67 6c 65 74 6f 6e 90 06 00 8e 00 01 03 01 02 8f 02 "
              "03 03 00 04 03 00 05 00 57 20 c2 61");
}

TEST_F(RecordAdaptersTest, ActivityRecordLayoutKeepsMillisecondsMarkedLocal) {
    // A non-ASCII message makes the text field carry multi-byte characters.
    const ActivityRecord record = ActivityRecord::create(QStringLiteral("连接成功"), ActivityType::warning);
    // The id holds the creation time in microseconds and the timestamp is that value cut to
    // milliseconds, e.g. an id of 1700000000123456 gives 1700000000123.
    const qint64 microseconds = record.id.toLongLong();
    const qint64 milliseconds = microseconds / 1000; // positive, so division rounds down
    ASSERT_EQ(record.timestamp.toMSecsSinceEpoch(), milliseconds);

    store_->openBox("activity_records_box").put(record.id.toStdString(), Value::record(record));
    const std::string message = QStringLiteral("连接成功").toStdString();
    // Fields 0 to 3 each follow their index byte; the time goes through dateTimeBytes, so its UTC
    // byte is zero.
    const Bytes expectedValue = concat({{147, 4, 0},
                                        textValue(record.id.toStdString()),
                                        {1},
                                        textValue(message),
                                        {2},
                                        dateTimeBytes(milliseconds),
                                        {3, 148, 2}});
    EXPECT_EQ(hex(fileOf("activity_records_box")), hex(frame(textKey(record.id.toStdString()), expectedValue)));

    // After a restart the record must compare equal to the original, and its time must come back
    // as UTC even though the file marks it zero.
    reopen();
    const auto read = store_->openBox("activity_records_box").get(record.id.toStdString());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->asRecord<ActivityRecord>(), record);
    EXPECT_EQ(read->asRecord<ActivityRecord>().timestamp.timeSpec(), Qt::UTC);
}

// Sets TZ for one test and restores it; Qt's local-time conversions read TZ every time.
class TimeZoneScope {
public:
    // Records whether TZ was set at all, not just its value, so the destructor can tell an empty
    // TZ from an unset one and restore the right state.
    explicit TimeZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
    }
    ~TimeZoneScope() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
    }
    // Copying is deleted so the restore in the destructor runs exactly once per scope.
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    bool had_;
    QByteArray previous_;
};

// Stored times are instants: they read as UTC whatever the file's UTC byte says (no time-zone
// lookup per record at open) and are shown in the zone in force when they are shown.
TEST_F(RecordAdaptersTest, StoredTimesReadAsUtcInstantsAndShowInTheCurrentZone) {
    const qint64 milliseconds = 1700000000123; // 2023-11-14 22:13:20.123 UTC
    Bytes file;
    // Two frames that differ only in the UTC byte, keyed "local" and "utc"; both must read back
    // the same.
    for (const std::uint8_t utcByte : {std::uint8_t{0}, std::uint8_t{1}}) {
        const std::string key = utcByte ? "utc" : "local";
        append(file, frame(textKey(key), concat({{147, 3, 0},
                                                 textValue("1700000000123456"),
                                                 {1},
                                                 textValue("m"),
                                                 {2, 18},
                                                 doubleBytes(static_cast<double>(milliseconds)),
                                                 {utcByte}})));
    }
    writeFile(folder_.file("records.box"), file);
    Box& box = store_->openBox("records");
    for (const char* key : {"local", "utc"}) {
        const auto record = box.get(std::string(key))->asRecord<ActivityRecord>();
        EXPECT_EQ(record.timestamp.timeSpec(), Qt::UTC) << key;
        EXPECT_EQ(record.timestamp.toMSecsSinceEpoch(), milliseconds) << key;
        {
            const TimeZoneScope zone("CST-8"); // POSIX form: UTC+8, no zone database needed
            // 22:13:20.123 UTC plus eight hours crosses midnight into the 15th.
            EXPECT_EQ(record.localTimeText(), "2023-11-15T06:13:20.123") << key;
        }
        {
            // EST5 is UTC minus five, so the same instant shows as 17:13:20.123, and toJson uses
            // this same local text.
            const TimeZoneScope zone("EST5");
            EXPECT_EQ(record.localTimeText(), "2023-11-14T17:13:20.123") << key;
            EXPECT_EQ(record.toJson()["timestamp"].toString(), "2023-11-14T17:13:20.123") << key;
        }
    }
}

// A valid QDateTime whose milliseconds have no exact double would come back as another time.
TEST_F(RecordAdaptersTest, DateTimeThatCannotBeReadBackIsRefused) {
    Box& box = store_->openBox("login_history_box");
    // Year 200,000,000 lies about 6.3e18 ms from the epoch, far past 2^53, where neighbouring
    // doubles are 1024 ms apart, so the extra 1 ms cannot survive the double in the stored form.
    const QDateTime farFuture(QDate(200000000, 1, 1), QTime(0, 0, 0, 1), Qt::UTC);
    ASSERT_TRUE(farFuture.isValid());
    const LoginHistory history{{LoginHistoryEntry{QStringLiteral("a@b.cn"), farFuture}}};
    // The put must throw before anything reaches the file, and the box must still be empty after a
    // restart.
    EXPECT_THROW(box.put("singleton", Value::record(history)), boxstore::BoxStoreError);
    EXPECT_TRUE(fileOf("login_history_box").empty());
    reopen();
    EXPECT_EQ(store_->openBox("login_history_box").length(), 0u);
}

TEST_F(RecordAdaptersTest, LoginHistoryIsAGenericListOfEntries) {
    const QDateTime usedAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    store_->openBox("login_history_box")
        .put("singleton", Value::record(LoginHistory{{LoginHistoryEntry{QStringLiteral("a@b.cn"), usedAt}}}));
    // After the list and entry headers come the entry's two fields: the identifier at index 0 and
    // the time at index 1.
    const Bytes expectedValue =
        concat({{150, 1, 0, 10, 1, 0, 0, 0, 149, 2, 0}, textValue("a@b.cn"), {1}, dateTimeBytes(1700000000123)});
    EXPECT_EQ(hex(fileOf("login_history_box")), hex(frame(textKey("singleton"), expectedValue)));
}

// Every adapter round-trips through one shared box and a restart: changed settings, a two-entry
// and an empty login history, and one activity record of each type.
TEST_F(RecordAdaptersTest, RecordsReadBackAsWritten) {
    AppSettings settings;
    settings.theme = AppThemePreference::dark;
    settings.dtlsEnabled = false;
    settings.closeAction = CloseActionPreference::exit;
    settings.autoStartOnBoot = true;
    settings.userAgreementAccepted = true;
    settings.ignoredVersion = QStringLiteral("2.1.0");
    const LoginHistory history{
        {LoginHistoryEntry{QStringLiteral("+8613800000000"), QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)},
         LoginHistoryEntry{QStringLiteral("user@example.com"),
                           QDateTime::fromMSecsSinceEpoch(1600000000999, Qt::UTC)}}};
    {
        Box& box = store_->openBox("mixed");
        // The three records go in as one batch before the activity records are added one by one.
        box.putAll({{"settings", Value::record(settings)},
                    {"history", Value::record(history)},
                    {"empty history", Value::record(LoginHistory{})}});
        for (ActivityType type :
             {ActivityType::info, ActivityType::success, ActivityType::warning, ActivityType::error}) {
            const auto record = ActivityRecord::create(QStringLiteral("entry ") + activityTypeName(type), type);
            box.put("activity " + activityTypeName(type).toStdString(), Value::record(record));
        }
    }
    reopen();
    Box& box = store_->openBox("mixed");
    EXPECT_EQ(box.get("settings")->asRecord<AppSettings>(), settings);
    const LoginHistory readHistory = box.get("history")->asRecord<LoginHistory>();
    ASSERT_EQ(readHistory.entries.size(), 2);
    // Entries are compared field by field and in order.
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(readHistory.entries[i].identifier, history.entries[i].identifier);
        EXPECT_EQ(readHistory.entries[i].lastUsedAt, history.entries[i].lastUsedAt);
    }
    EXPECT_TRUE(box.get("empty history")->asRecord<LoginHistory>().entries.isEmpty());
    // Each type must come back as itself, not as the info fallback that missing or unknown type
    // bytes get.
    for (ActivityType type : {ActivityType::info, ActivityType::success, ActivityType::warning, ActivityType::error}) {
        const auto read = box.get("activity " + activityTypeName(type).toStdString())->asRecord<ActivityRecord>();
        EXPECT_EQ(read.type, type);
        EXPECT_EQ(read.message, QStringLiteral("entry ") + activityTypeName(type));
    }
}

// One parameterized case: a raw settings record and the settings it must decode to.
struct SettingsLayoutCase {
    const char* name;
    Bytes record;
    AppSettings expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SettingsLayoutCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Settings that differ from the defaults only in theme, DTLS and close action; every other field
// keeps its default.
AppSettings settingsWith(AppThemePreference theme, bool dtls,
                         CloseActionPreference closeAction = CloseActionPreference::ask) {
    AppSettings settings;
    settings.theme = theme;
    settings.dtlsEnabled = dtls;
    settings.closeAction = closeAction;
    return settings;
}

// Reuses the fixture's openWith, so each case's bytes are decoded when the box opens.
class SettingsLayoutTest : public RecordAdaptersTest, public ::testing::WithParamInterface<SettingsLayoutCase> {};

TEST_P(SettingsLayoutTest, ReadsWithDefaultsAndFallbacks) {
    Box& box = openWith(GetParam().record);
    EXPECT_EQ(box.get("singleton")->asRecord<AppSettings>(), GetParam().expected);
}

// Each case checks one tolerance of the reader (fewer fields, null fields, an extra field, or an
// out-of-range enumeration byte) against the settings the case names.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SettingsLayoutTest,
    ::testing::Values(
        // Written by a build that knew only the first two fields.
        SettingsLayoutCase{
            "OlderLayoutWithFields0And1", {144, 2, 0, 142, 2, 1, 3, 0}, settingsWith(AppThemePreference::dark, false)},
        SettingsLayoutCase{"NoFieldsAtAll", {144, 0}, AppSettings{}},
        SettingsLayoutCase{"NullFieldsTakeDefaults", {144, 3, 0, 0, 1, 0, 5, 0}, AppSettings{}},
        SettingsLayoutCase{"UnknownFieldIsIgnored", concat({{144, 2, 1, 3, 0, 9}, textValue("later")}),
                           settingsWith(AppThemePreference::system, false)},
        SettingsLayoutCase{"UnknownThemeByteIsSystem", {144, 1, 0, 142, 7}, AppSettings{}},
        SettingsLayoutCase{"UnknownCloseActionByteIsMinimizeToTray",
                           {144, 1, 2, 143, 9},
                           settingsWith(AppThemePreference::system, true, CloseActionPreference::minimizeToTray)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Builds a raw activity record from already-encoded fields; the caller supplies the field count,
// which equals the number of fields passed in every use below.
Bytes activityRecord(std::initializer_list<Bytes> fields, std::uint8_t fieldCount) {
    Bytes bytes{147, fieldCount};
    for (const Bytes& field : fields)
        append(bytes, field);
    return bytes;
}

// Shared field encodings, each led by its index byte: 0 is the id, 1 the message, 2 the timestamp.
const Bytes idField = concat({{0}, textValue("1700000000123456")});
const Bytes messageField = concat({{1}, textValue("hello")});
const Bytes timestampField = concat({{2}, dateTimeBytes(1700000000123)});

// A record with no field 3 still reads, and its type defaults to info.
TEST_F(RecordAdaptersTest, ActivityRecordWithoutTypeReadsAsInfo) {
    Box& box = openWith(activityRecord({idField, messageField, timestampField}, 3));
    const auto record = box.get("singleton")->asRecord<ActivityRecord>();
    EXPECT_EQ(record.type, ActivityType::info);
    EXPECT_EQ(record.id, QStringLiteral("1700000000123456"));
    EXPECT_EQ(record.timestamp, QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
}

TEST_F(RecordAdaptersTest, ActivityTypeByteBeyondTheKnownKindsReadsAsInfo) {
    Box& box = openWith(activityRecord({idField, messageField, timestampField, {3, 148, 4}}, 4));
    EXPECT_EQ(box.get("singleton")->asRecord<ActivityRecord>().type, ActivityType::info);
}

TEST_F(RecordAdaptersTest, ActivityRecordWithoutARequiredFieldCannotBeRead) {
    // Each case drops one required field, or for field 2 stores it as null, which fails the same
    // way; the error message names the field's index.
    for (const auto& [missing, record] : {std::pair{0, activityRecord({messageField, timestampField}, 2)},
                                          std::pair{1, activityRecord({idField, timestampField}, 2)},
                                          std::pair{2, activityRecord({idField, messageField, {2, 0}}, 3)}}) {
        // A fresh store for each case, so the box is opened anew on the file written for that
        // case.
        reopen();
        try {
            openWith(record);
            FAIL() << "read a record without field " << missing;
        } catch (const boxstore::BoxFormatError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "ActivityRecord is missing its required field " + std::to_string(missing) + ".");
        }
    }
}

TEST_F(RecordAdaptersTest, AdaptersRegisterOnlyOnce) {
    try {
        // A second registration must throw and name the first type id it finds already taken.
        registerRecordAdapters(*store_);
        FAIL() << "registered twice";
    } catch (const boxstore::BoxStoreError& error) {
        EXPECT_STREQ(error.what(), "There is already a TypeAdapter for typeId 110.");
    }
}

// One default save and 60 changes append one 38-byte frame each, 61 in all; the next save must
// leave the file byte-identical to a new store that holds only the final settings.
TEST_F(RecordAdaptersTest, SixtyFirstSettingsSaveCompactsTheBoxToOneFrame) {
    Box& box = store_->openBox("app_settings_box");
    // The first load stores the defaults; then the user changes settings 61 times.
    box.put("singleton", Value::record(AppSettings{}));
    AppSettings settings;
    for (int save = 1; save <= 60; ++save) {
        settings.dtlsEnabled = save % 2 == 0;
        box.put("singleton", Value::record(settings));
    }
    // 61 frames of 38 bytes make 2318 bytes, so nothing has been compacted yet.
    EXPECT_EQ(fileOf("app_settings_box").size(), 61u * 38u);

    settings.theme = AppThemePreference::light;
    box.put("singleton", Value::record(settings));

    // A second store in another folder writes the single-frame file to compare against.
    TemporaryFolder other;
    makeAppStore(other.path())->openBox("app_settings_box").put("singleton", Value::record(settings));
    EXPECT_EQ(hex(fileOf("app_settings_box")), hex(readFile(other.file("app_settings_box.box"))));
    reopen();
    EXPECT_EQ(store_->openBox("app_settings_box").get("singleton")->asRecord<AppSettings>(), settings);
}

TEST_F(RecordAdaptersTest, ClearingTheActivityBoxLeavesAnEmptyFile) {
    Box& box = store_->openBox("activity_records_box");
    // Keys append the loop index to the id, so ten records created in quick succession stay
    // distinct even if two get the same id.
    std::vector<std::pair<boxstore::BoxKey, Value>> batch;
    for (int i = 0; i < 10; ++i) {
        const auto record = ActivityRecord::create(QStringLiteral("entry %1").arg(i), ActivityType::info);
        batch.emplace_back(record.id.toStdString() + std::to_string(i), Value::record(record));
    }
    box.putAll(std::move(batch));
    // Clearing after a batch must truncate the file to zero bytes, and reopening must find no
    // entries.
    box.clear();
    EXPECT_EQ(fileOf("activity_records_box").size(), 0u);
    reopen();
    EXPECT_EQ(store_->openBox("activity_records_box").length(), 0u);
}

} // namespace
} // namespace tavo
