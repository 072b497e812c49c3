/*
 * Tests the activity log: entries from ActivityRecorder wait out a debounce and then reach the
 * activities notifier as one batch. The notifier holds at most 1000 records, oldest first, and
 * persists them to a box, which is trimmed by timestamp. Each fixture test seeds the box before
 * makeContainer, so the notifier loads those records at start. Each test then waits on the
 * notifier's future before it adds anything. Clearing discards queued entries and empties the box
 * file. Each record has a text form and a JSON form, and its id comes from its creation time in
 * microseconds.
 */
#include "features/logs/data/datasources/activity_local_data_source.h"
#include "features/logs/data/repositories/activity_repository_impl.h"
#include "support/app_fixture.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace tavo {
namespace {

using test::AppFixture;
using namespace std::chrono_literals;

// Records with ids and timestamps one second apart, oldest first.
QList<ActivityRecord> seeded(int count, qint64 firstSecond = 1'700'000'000) {
    QList<ActivityRecord> records;
    for (int i = 0; i < count; ++i) {
        // The id is the microsecond count as text, and the timestamp is its millisecond part in
        // UTC, so the ids sort like the timestamps.
        const qint64 micros = (firstSecond + i) * 1'000'000LL;
        records.append({QString::number(micros), QStringLiteral("entry %1").arg(i),
                        QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC), ActivityType::info});
    }
    return records;
}

class ActivityLog : public AppFixture {
protected:
    // Writes straight to the backing box past the notifier, so makeContainer must come afterwards
    // for the records to load.
    void seedBox(int count) { ActivityLocalDataSource(box(ActivityLocalDataSource::boxName)).batchSave(seeded(count)); }
    // Reads as an empty list while the state holds no data.
    ActivityList shown() const { return container->activities.state().value().value_or(ActivityList{}); }
};

TEST_F(ActivityLog, BurstReachesTheNotifierAsOneBatchAfterTheDebounce) {
    makeContainer();
    // Waiting for the first load keeps its state change out of the spy's count.
    test::wait(container->activities.future());
    QSignalSpy changes(&container->activities, &StateNotifierBase::stateChanged);

    for (int i = 0; i < 10; ++i) {
        container->activityRecorder.info(QStringLiteral("step %1").arg(i));
        // Ten entries 10 ms apart, about 100 ms in all, so the whole burst falls inside the
        // debounce window.
        test::wait(QCoro::sleepFor(10ms));
    }
    // About 400 ms after the first entry, still short of the 500 ms delay.
    test::wait(QCoro::sleepFor(300ms));
    EXPECT_EQ(changes.count(), 0) << "nothing is delivered while the burst is younger than 500 ms";

    // Returns at the first delivery, or fails after 5 s.
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(changes.count(), 1) << "one batch";
    ASSERT_EQ(shown().size(), 10);
    EXPECT_EQ(shown().first().message, "step 0");
    EXPECT_EQ(shown().last().message, "step 9");
    EXPECT_EQ(box(ActivityLocalDataSource::boxName).length(), 10u) << "persisted";
}

TEST_F(ActivityLog, FullListDropsItsOldestAndTheBoxIsTrimmedByTimestamp) {
    // 1000 is the list's limit, so a box seeded with 1000 records is exactly full.
    seedBox(1000);
    makeContainer();
    ASSERT_EQ(test::wait(container->activities.future()).size(), 1000);

    // Five newer records push out the five oldest, entries 0 to 4, from both the list and the box.
    test::wait(container->activities.add(seeded(5, 1'800'000'000)));

    const ActivityList list = shown();
    ASSERT_EQ(list.size(), 1000);
    EXPECT_EQ(list.first().message, "entry 5");
    // The newest record's id is 1,800,000,004 seconds times 1,000,000.
    EXPECT_EQ(list.last().id, QString::number(1'800'000'004LL * 1'000'000));
    auto& activityBox = box(ActivityLocalDataSource::boxName);
    EXPECT_EQ(activityBox.length(), 1000u);
    for (const auto& dropped : seeded(5))
        EXPECT_FALSE(activityBox.containsKey(dropped.id.toStdString())) << dropped.id.toStdString();
    EXPECT_TRUE(log.lines("ActivityRepositoryImpl").contains("FINE Trimmed 5 old records, kept 1000 newest records"));
}

TEST_F(ActivityLog, OverfullBoxShowsOnlyTheNewestThousandOldestFirst) {
    // 1200 stored records load as the newest 1000, entries 200 to 1199, still oldest first.
    seedBox(1200);
    makeContainer();
    const ActivityList list = test::wait(container->activities.future());
    ASSERT_EQ(list.size(), 1000);
    EXPECT_EQ(list.first().message, "entry 200");
    EXPECT_EQ(list.last().message, "entry 1199");
}

TEST_F(ActivityLog, ClearDropsQueuedEntriesEmptiesTheBoxFileAndToasts) {
    seedBox(3);
    makeContainer();
    test::wait(container->activities.future());
    // Still waiting in the debounce when clear runs, so it never reaches the list or the box.
    container->activityRecorder.warning(QStringLiteral("queued, never shown"));

    test::wait(container->activities.clear());
    // Lets any pending flush run, so a queued entry that survived the clear would show up in the
    // checks below.
    waitForActivityFlush();

    // After clearing, the state is data with an empty list, not loading and not error.
    EXPECT_TRUE(container->activities.state().hasData());
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(QFileInfo(QString::fromStdString(box(ActivityLocalDataSource::boxName).path())).size(), 0);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "日志已清空", std::nullopt}}));
}

// When two records in one add share an id, the later one overwrites the earlier one in the box.
TEST_F(ActivityLog, SameIdWithinABatchKeepsTheLaterRecord) {
    makeContainer();
    test::wait(container->activities.future());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    test::wait(container->activities.add({{"1700000000000001", "first", now, ActivityType::info},
                                          {"1700000000000001", "second", now, ActivityType::error}}));
    const auto stored = box(ActivityLocalDataSource::boxName).get(std::string("1700000000000001"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asRecord<ActivityRecord>().message, "second");
}

TEST(ActivityRecordForms, TextAndJson) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const ActivityRecord record{"1700000000123456", "已连接", time, ActivityType::success};
    // Both forms show the local time.
    const QString local = time.toLocalTime().toString(Qt::ISODateWithMs);
    EXPECT_EQ(record.toString(), QString("ActivityRecord(id: 1700000000123456, message: 已连接, timestamp: %1, "
                                         "type: ActivityType.success)")
                                     .arg(local));
    const QJsonObject json = record.toJson();
    EXPECT_EQ(json["type"].toString(), "success");
    EXPECT_EQ(json["timestamp"].toString(), local);
    EXPECT_EQ(json["id"].toString(), "1700000000123456");
}

TEST(ActivityRecordCreate, IdAndTimestampAreTheSameInstant) {
    const ActivityRecord record = ActivityRecord::create("x", ActivityType::warning);
    // Sixteen digits is the length of a present-day microsecond count since the epoch.
    EXPECT_EQ(record.id.size(), 16);
    // The id divided by 1000 equals the timestamp's milliseconds, so both come from one clock
    // reading.
    EXPECT_EQ(record.id.toLongLong() / 1000, record.timestamp.toMSecsSinceEpoch());
    EXPECT_EQ(record.timestamp.timeSpec(), Qt::UTC);
}

} // namespace
} // namespace tavo
