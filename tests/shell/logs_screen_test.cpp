// The logs screen's rules and rows: the kinds' colours in both themes, the time text, and the
// list model that puts the newest entry first and changes rows without resetting the view.
#include "features/logs/presentation/activity_item_style.h"
#include "activity_list_model.h"
#include "support/app_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace tavo {
namespace {

TEST(ActivityItemStyle, EachKindHasItsColourInEachTheme) {
    const struct {
        ActivityType type;
        QRgb light;
        QRgb dark;
    } cases[] = {
        {ActivityType::info, 0xFF8A8E9B, 0xFF8A8E9B},
        {ActivityType::success, 0xFF4CAF50, 0xFF66BB6A},
        {ActivityType::warning, 0xFFFF9800, 0xFFFFA726},
        {ActivityType::error, 0xFFF44336, 0xFFEF5350},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activityTypeColor(c.type, Brightness::light).rgba(), c.light)
            << activityTypeName(c.type).toStdString();
        EXPECT_EQ(activityTypeColor(c.type, Brightness::dark).rgba(), c.dark) << activityTypeName(c.type).toStdString();
    }
}

// The process's local time zone, for one test.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const char* zone) : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray previous_;
    bool had_;
};

TEST(ActivityItemStyle, TimeIsLocalToTheSecond) {
    const LocalTimeZone shanghai("Asia/Shanghai");
    // Eight hours ahead of UTC: the next day, milliseconds dropped rather than rounded.
    EXPECT_EQ(activityTimeText(QDateTime(QDate(2025, 3, 9), QTime(23, 59, 58, 999), Qt::UTC)), "2025-03-10 07:59:58");
    EXPECT_EQ(activityTimeText(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime)), "2025-01-02 03:04:05");
}

class ActivityRows : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        test::wait(container->activities.future());
        model.setNotifier(&container->activities);
    }

    static ActivityList batch(int from, int count, ActivityType type = ActivityType::info) {
        ActivityList records;
        for (int i = from; i < from + count; ++i)
            records.append({QString::number(i), QStringLiteral("entry %1").arg(i),
                            QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i * 1000LL, Qt::UTC), type});
        return records;
    }
    QString message(int row) const { return model.data(model.index(row), ActivityListModel::messageRole).toString(); }

    ActivityListModel model;
};

TEST_F(ActivityRows, NewestFirstWithTextsAndColours) {
    test::wait(container->activities.add(batch(0, 3, ActivityType::error)));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(message(0), "entry 2");
    EXPECT_EQ(message(2), "entry 0");
    const QModelIndex top = model.index(0);
    {
        const LocalTimeZone shanghai("Asia/Shanghai");
        // 1 700 000 002 s after the epoch is 2023-11-14 22:13:22 UTC.
        EXPECT_EQ(model.data(top, ActivityListModel::timeRole).toString(), "2023-11-15 06:13:22");
    }
    EXPECT_EQ(model.data(top, ActivityListModel::kindColorRole).value<QColor>().rgba(), 0xFFF44336);
    QSignalSpy recoloured(&model, &QAbstractItemModel::dataChanged);
    model.setDark(true);
    EXPECT_EQ(recoloured.size(), 1);
    EXPECT_EQ(model.data(top, ActivityListModel::kindColorRole).value<QColor>().rgba(), 0xFFEF5350);
    EXPECT_EQ(model.status(), "data");
}

TEST_F(ActivityRows, ABatchIsInsertedAtTheTopAndTrimmedAtTheBottomWithoutAReset) {
    test::wait(container->activities.add(batch(0, ActivitiesNotifier::maxEntries)));
    ASSERT_EQ(model.rowCount(), ActivitiesNotifier::maxEntries);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    test::wait(container->activities.add(batch(ActivitiesNotifier::maxEntries, 5)));

    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), ActivitiesNotifier::maxEntries - 5);
    EXPECT_EQ(removed.first().at(2).toInt(), ActivitiesNotifier::maxEntries - 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(inserted.first().at(2).toInt(), 4);
    EXPECT_EQ(model.rowCount(), ActivitiesNotifier::maxEntries);
    EXPECT_EQ(message(0), QStringLiteral("entry %1").arg(ActivitiesNotifier::maxEntries + 4));
    EXPECT_EQ(message(ActivitiesNotifier::maxEntries - 1), "entry 5");
}

TEST_F(ActivityRows, ClearingEmptiesTheRows) {
    test::wait(container->activities.add(batch(0, 4)));
    QSignalSpy counts(&model, &ActivityListModel::countChanged);
    test::wait(container->activities.clear());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(counts.size(), 1);
    EXPECT_EQ(model.status(), "data");
    EXPECT_EQ(toasts.shown.last().title, "日志已清空");
}

} // namespace
} // namespace tavo
