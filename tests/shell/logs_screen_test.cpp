// The logs screen's rules and rows: the kinds' colours in both themes, the time text, and the
// list model that puts the newest entry first and changes rows without resetting the view.
#include "features/logs/presentation/activity_item_style.h"
#include "activity_document.h"
#include "activity_list_model.h"
#include "support/app_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <ctime>

namespace tavo {
namespace {

// Each case holds a kind with its light and dark colours as QRgb. rgba() includes alpha, so the
// alpha byte is compared too. info uses the same value in both themes.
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
        // activityTypeName puts the failing kind in the failure message.
        EXPECT_EQ(activityTypeColor(c.type, Brightness::dark).rgba(), c.dark) << activityTypeName(c.type).toStdString();
    }
}

// The process's local time zone, for one test.
class LocalTimeZone {
public:
    // Saves both TZ's value and whether it was set at all, since an empty value and an unset
    // variable differ. tzset makes the C library's local-time conversions see the new zone.
    explicit LocalTimeZone(const char* zone) : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts the earlier TZ back, or unsets it if there was none. It then calls tzset again so later
    // tests do not keep the Shanghai zone.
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
    // A date-time already in local time is printed unchanged, with no zone shift.
    EXPECT_EQ(activityTimeText(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime)), "2025-01-02 03:04:05");
}

// SetUp waits for the activities notifier's first load before attaching the model, so the model
// starts from a settled list.
class ActivityRows : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        test::wait(container->activities.future());
        model.setNotifier(&container->activities);
    }

    // Ids and messages carry the index i, and times are 1 700 000 000 000 ms plus one second per
    // index, so a higher index is newer. For example, batch(0, 3) gives entries 0, 1 and 2 at 1
    // 700 000 000, 1 700 000 001 and 1 700 000 002 seconds.
    static ActivityList batch(int from, int count, ActivityType type = ActivityType::info) {
        ActivityList records;
        for (int i = from; i < from + count; ++i)
            records.append({QString::number(i), QStringLiteral("entry %1").arg(i),
                            QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i * 1000LL, Qt::UTC), type});
        return records;
    }
    // Reads the message role of a row, where row 0 is the newest entry.
    QString message(int row) const { return model.data(model.index(row), ActivityListModel::messageRole).toString(); }

    ActivityListModel model;
};

// Three error entries are added oldest first, and the model shows entry 2 at row 0 and entry 0 at
// row 2.
TEST_F(ActivityRows, NewestFirstWithTextsAndColours) {
    test::wait(container->activities.add(batch(0, 3, ActivityType::error)));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(message(0), "entry 2");
    EXPECT_EQ(message(2), "entry 0");
    const QModelIndex top = model.index(0);
    {
        // The zone lives only inside these braces, so only the time check runs in Shanghai.
        const LocalTimeZone shanghai("Asia/Shanghai");
        // 1 700 000 002 s after the epoch is 2023-11-14 22:13:22 UTC.
        EXPECT_EQ(model.data(top, ActivityListModel::timeRole).toString(), "2023-11-15 06:13:22");
    }
    EXPECT_EQ(model.data(top, ActivityListModel::kindColorRole).value<QColor>().rgba(), 0xFFF44336);
    // The spy is attached before setDark, so it counts exactly the one dataChanged emitted for the
    // recolour.
    QSignalSpy recoloured(&model, &QAbstractItemModel::dataChanged);
    model.setDark(true);
    EXPECT_EQ(recoloured.size(), 1);
    EXPECT_EQ(model.data(top, ActivityListModel::kindColorRole).value<QColor>().rgba(), 0xFFEF5350);
    EXPECT_EQ(model.status(), "data");
}

// The list is filled to maxEntries, then five more are added. In rowsRemoved and rowsInserted,
// argument 1 is the first row and argument 2 the last. With maxEntries N, rows N-5 to N-1 go in
// one removal, rows 0 to 4 come in one insertion, and no reset happens. The newest row becomes
// entry N+4 and the oldest entry 5.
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

// Clearing leaves zero rows with a single countChanged. The status stays "data", and the fixture's
// toasts record the cleared notice as the last one shown.
TEST_F(ActivityRows, ClearingEmptiesTheRows) {
    test::wait(container->activities.add(batch(0, 4)));
    QSignalSpy counts(&model, &ActivityListModel::countChanged);
    test::wait(container->activities.clear());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(counts.size(), 1);
    EXPECT_EQ(model.status(), "data");
    EXPECT_EQ(toasts.shown.last().title, "日志已清空");
}

// The logs screen's one text: every row's paragraphs, changed in place as rows come and go.
class ActivityText : public ActivityRows {
protected:
    // The model is given to the document before the text document, so rows are written once both
    // are set.
    void SetUp() override {
        ActivityRows::SetUp();
        rows.setModel(&model);
        rows.setTextDocument(&text);
    }

    // The paragraphs, a divider shown as "---" and one without a line as "".
    QStringList paragraphs() const {
        QStringList out;
        for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
            // Per entry(), a row's paragraphs are time, event and divider, so blocks whose number
            // modulo paragraphsPerRow is 2 are read as dividers. A divider with a trailing ruler
            // property is "---", and one without is "".
            const bool divider = block.blockNumber() % ActivityDocument::paragraphsPerRow == 2;
            out << (divider ? (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)
                                   ? QStringLiteral("---")
                                   : QString())
                            : block.text());
        }
        return out;
    }
    // Uses the same timestamps as batch, so the expected time text matches the row's.
    QString timeOf(int i) const { return activityTimeText(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i * 1000LL, Qt::UTC)); }
    // The expected paragraphs of one row: label, tab and time; label, tab and message; then a
    // divider. Only the last row's divider has no rule.
    QStringList entry(int i, bool last = false) const {
        return {QStringLiteral("时间\t") + timeOf(i), QStringLiteral("事件\tentry %1").arg(i), last ? QString() : QStringLiteral("---")};
    }

    QTextDocument text;
    ActivityDocument rows;
};

// Each new top row adds a rule under the row that was on top, and the bottom row keeps its empty
// divider. After clear the text is fully empty, and a single new row again has no rule.
TEST_F(ActivityText, RowsNewestFirstWithADividerBetweenThem) {
    test::wait(container->activities.add(batch(0, 2)));
    EXPECT_EQ(paragraphs(), entry(1) + entry(0, true));
    test::wait(container->activities.add(batch(2, 1)));
    EXPECT_EQ(paragraphs(), entry(2) + entry(1) + entry(0, true));
    test::wait(container->activities.clear());
    EXPECT_TRUE(text.isEmpty());
    test::wait(container->activities.add(batch(3, 1)));
    EXPECT_EQ(paragraphs(), entry(3, true));
}

// Selects from the start of row 10 to the start of row 12, which covers rows 10 and 11. With
// maxEntries N, row r holds entry N-1-r, so those are entries N-11 and N-12.
TEST_F(ActivityText, NewRowsAndTrimmingLeaveTheRestInPlace) {
    test::wait(container->activities.add(batch(0, ActivitiesNotifier::maxEntries)));
    // The user's selection across two entries.
    QTextCursor selection(&text);
    selection.setPosition(rows.rowPosition(10));
    selection.setPosition(rows.rowPosition(12), QTextCursor::KeepAnchor);
    const QString selected = selection.selectedText();
    ASSERT_TRUE(selected.contains(QStringLiteral("entry %1").arg(ActivitiesNotifier::maxEntries - 12)));
    QSignalSpy atTop(&rows, &ActivityDocument::rowsInsertedAtTop);

    // Five rows come in at the top and five are trimmed at the bottom. Because the text is edited
    // in place, the same characters stay selected and their start moves down to row 15's position.
    // rowsInsertedAtTop reports the count 5.
    test::wait(container->activities.add(batch(ActivitiesNotifier::maxEntries, 5)));

    EXPECT_EQ(selection.selectedText(), selected) << "a rebuilt text would have lost the selection";
    EXPECT_EQ(selection.selectionStart(), rows.rowPosition(15));
    ASSERT_EQ(atTop.size(), 1);
    EXPECT_EQ(atTop.first().at(0).toInt(), 5);
    const QStringList all = paragraphs();
    ASSERT_EQ(all.size(), ActivitiesNotifier::maxEntries * ActivityDocument::paragraphsPerRow);
    EXPECT_EQ(all.mid(0, 3), entry(ActivitiesNotifier::maxEntries + 4));
    EXPECT_EQ(all.mid(all.size() - 3), entry(5, true));
}

// A message containing a newline is stored as one event paragraph with QChar::LineSeparator, so
// the row keeps paragraphsPerRow blocks. toPlainText turns the separator back into a newline.
TEST_F(ActivityText, KindColourFollowsTheThemeAndLineBreaksStayInTheirEntry) {
    ActivityList records{{QStringLiteral("x"), QStringLiteral("first line\nsecond line"),
                          QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC), ActivityType::error}};
    test::wait(container->activities.add(records));
    const QTextBlock event = text.begin().next();
    EXPECT_EQ(event.text(), QStringLiteral("事件\tfirst line") + QChar(QChar::LineSeparator) + "second line");
    // The plain text a copy gives has the line break.
    EXPECT_TRUE(text.toPlainText().contains("first line\nsecond line"));
    const auto labelColour = [this] {
        // A cursor at a block's start reports the format of the character before it, so it moves
        // one character to read the first character of the event label.
        QTextCursor at(text.begin().next());
        at.movePosition(QTextCursor::NextCharacter);
        return at.charFormat().foreground().color().rgba();
    };
    EXPECT_EQ(labelColour(), 0xFFF44336);
    model.setDark(true);
    EXPECT_EQ(labelColour(), 0xFFEF5350);
    EXPECT_EQ(paragraphs().size(), ActivityDocument::paragraphsPerRow);
}

} // namespace
} // namespace tavo
