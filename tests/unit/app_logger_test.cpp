/*
 * Tests the desktop log file. formatLogRecord builds each line's text. initDesktopLogFile prepares
 * tavo.log in a directory, rotating it at 5 MiB and limiting it to its owner. configureLogging
 * attaches the writer, so only records logged after it reach the file, and every test calls the
 * two in that order before logging. Further tests cover how Qt messages are routed, the step trace
 * entries, one logger per name, and whole lines under writes from several threads.
 */
#include "core/logging/app_logger.h"
#include "core/logging/step_trace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include <thread>
#include <vector>

namespace tavo {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, not as an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, qint64 size, char fill) {
    QFile file(path);
    // A failing ASSERT here returns from this helper only, and the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, fill));
}

TEST(FormatLogRecord, WritesTimeLevelLoggerAndMessage) {
    LogRecord record{LogLevel::info, "LaunchAtStartupService 初始化完成", "LaunchAtStartupService", {}, {}, {}};
    EXPECT_EQ(formatLogRecord(record, "2025-03-01 09:15:02.117"),
              "2025-03-01 09:15:02.117 [INFO] [LaunchAtStartupService] LaunchAtStartupService 初始化完成");
}

TEST(FormatLogRecord, EmptyLoggerNameIsRoot) {
    // An empty logger name is printed as root.
    LogRecord record{LogLevel::fine, "x", "", {}, {}, {}};
    EXPECT_EQ(formatLogRecord(record, "T"), "T [FINE] [root] x");
}

TEST(FormatLogRecord, SevereWithErrorAndStackSpansLines) {
    // The error and the stack each start a new line: the error after "Error: ", the stack lines as
    // given.
    LogRecord record{LogLevel::severe, "Failed", "Repository", {}, QString("[E] bad"), QString("#0 a\n#1 b")};
    EXPECT_EQ(formatLogRecord(record, "T"), "T [SEVERE] [Repository] Failed\nError: [E] bad\n#0 a\n#1 b");
}

struct RotationCase {
    const char* name;
    qint64 existingSize;
    bool hadPrevious;
    bool rotates;
};

class LogRotation : public testing::TestWithParam<RotationCase> {};

// The limit is inclusive. A file of exactly 5 MiB moves to tavo.log.1, replacing any earlier one,
// and the new log starts with a timestamp. One byte less keeps appending to the old file.
TEST_P(LogRotation, RotatesOnlyAtFiveMebibytes) {
    const auto& c = GetParam();
    QTemporaryDir dir;
    const QString log = dir.path() + "/tavo.log";
    const QString previous = dir.path() + "/tavo.log.1";
    writeBytes(log, c.existingSize, 'a');
    if (c.hadPrevious)
        writeBytes(previous, 10, 'p');

    initDesktopLogFile(dir.path());
    configureLogging();
    AppLogger::forName("RotationTest").warn("after start");

    const QByteArray current = readAll(log);
    if (c.rotates) {
        EXPECT_EQ(QFile(previous).size(), c.existingSize) << "the old log became tavo.log.1";
        // A fresh file starts with the year of its first timestamp, not with the 'a' fill.
        EXPECT_TRUE(current.startsWith(QByteArray::number(QDate::currentDate().year())));
    } else {
        EXPECT_EQ(current.left(c.existingSize), QByteArray(c.existingSize, 'a')) << "entries are appended";
        EXPECT_EQ(QFile(previous).exists(), c.hadPrevious);
    }
    EXPECT_TRUE(current.endsWith("[WARNING] [RotationTest] after start\n"));
}

const RotationCase kRotationCases[] = {
    {"at_limit_replaces_previous", 5 * 1024 * 1024, true, true},
    {"at_limit_without_previous", 5 * 1024 * 1024, false, true},
    {"one_byte_below_limit", 5 * 1024 * 1024 - 1, true, false},
    {"no_log_yet", 0, false, false},
};
// Names each instance after its case, so failures read as
// Sizes/LogRotation.at_limit_replaces_previous and so on.
INSTANTIATE_TEST_SUITE_P(Sizes, LogRotation, testing::ValuesIn(kRotationCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LogFile, EntryLineHasTheTimeFormat) {
    QTemporaryDir dir;
    initDesktopLogFile(dir.path());
    configureLogging();
    AppLogger::forName("FormatTest").info("hello");
    const QString text = QString::fromUtf8(readAll(dir.path() + "/tavo.log"));
    // The whole file must be exactly one line: date, time with milliseconds, level, logger name
    // and message.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] \[FormatTest\] hello\n$)")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}

TEST(LogFile, RecordsBeforeConfigureAreDropped) {
    QTemporaryDir dir;
    // Clears the root listener, so no earlier test's writer can catch the early records.
    AppLogger::setRootListener({});
    AppLogger::forName("Early").info("too early");
    initDesktopLogFile(dir.path());
    AppLogger::forName("Early").info("still too early");
    configureLogging();
    AppLogger::forName("Early").info("on time");
    const QString text = QString::fromUtf8(readAll(dir.path() + "/tavo.log"));
    EXPECT_FALSE(text.contains("too early"));
    EXPECT_TRUE(text.contains("on time"));
}

// qWarning becomes a WARNING whose message is the Qt text. qCritical becomes a SEVERE with a fixed
// message and the Qt text as its error.
TEST(LogFile, QtErrorsAreLoggedThroughTheirOwnLogger) {
    QTemporaryDir dir;
    initDesktopLogFile(dir.path());
    configureLogging();
    qWarning("binding loop detected");
    qCritical("scene graph failed");
    const QString text = QString::fromUtf8(readAll(dir.path() + "/tavo.log"));
    EXPECT_TRUE(text.contains("[WARNING] [QtFramework] binding loop detected\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[SEVERE] [QtFramework] Qt critical error\nError: scene graph failed\n"))
        << text.toStdString();
}

// Reads CLOCK_MONOTONIC in nanoseconds, the clock the trace entries are checked against.
long long monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The endpoints benchmark reads these entries: the step's name and its time on the monotonic
// clock, and only the first frame after a step.
TEST(StepTrace, OffUnlessEnabledThenEachStepAndTheFirstFrameAfterIt) {
    QTemporaryDir dir;
    initDesktopLogFile(dir.path());
    configureLogging();
    // The trace category is off by default, so these two calls write nothing.
    trace::step("quiet");
    trace::framePresented();

    QLoggingCategory::setFilterRules(QStringLiteral("tavo.trace.debug=true"));
    const long long before = monotonicNow();
    trace::step("tap");
    trace::framePresented();
    // A second frame after the same step writes no entry.
    trace::framePresented();
    const long long after = monotonicNow();
    // Resets the filter rules, so later tests in this process run with trace off.
    QLoggingCategory::setFilterRules(QString());

    const QString text = QString::fromUtf8(readAll(dir.path() + "/tavo.log"));
    EXPECT_FALSE(text.contains("quiet")) << text.toStdString();
    // Captures the step name and the clock value of each trace entry.
    const QRegularExpression entry(R"(\] trace (\w+) (\d+)\n)");
    QStringList steps;
    for (auto match = entry.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        steps << found.captured(1);
        // The value must fall between the two clock readings taken around the calls.
        EXPECT_GE(found.captured(2).toLongLong(), before);
        EXPECT_LE(found.captured(2).toLongLong(), after);
    }
    EXPECT_EQ(steps, QStringList({"tap", "frame"})) << text.toStdString();
}

TEST(LogFile, OnlyTheUserMayReadIt) {
    // A new file and one that an earlier version left readable by everyone.
    for (const bool existed : {false, true}) {
        QTemporaryDir dir;
        const QString log = dir.path() + "/tavo.log";
        if (existed) {
            writeBytes(log, 10, 'a');
            // Adds group and other read bits, which initDesktopLogFile must remove.
            QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther);
        }
        initDesktopLogFile(dir.path());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &status), 0);
        // Only the owner's read and write bits may remain.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "existed: " << existed;
    }
}

TEST(LogFile, UnwritableDirectoryStopsStartUp) {
    // A log directory that cannot be created throws, so start-up does not carry on without a log.
    EXPECT_THROW(initDesktopLogFile("/proc/definitely/not/here"), std::runtime_error);
}

TEST(AppLoggerNames, SameNameIsSameLogger) {
    // forName returns the same object each time for one name, and a distinct one for another.
    EXPECT_EQ(&AppLogger::forName("A"), &AppLogger::forName("A"));
    EXPECT_NE(&AppLogger::forName("A"), &AppLogger::forName("B"));
}

} // namespace
} // namespace tavo

namespace tavo {
namespace {

// Four threads write 200 lines each. Exactly 800 lines, each in full format, show that no entry
// was split or merged with another.
TEST(LogFile, EntriesFromSeveralThreadsStayWhole) {
    QTemporaryDir dir;
    initDesktopLogFile(dir.path());
    configureLogging();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                AppLogger::forName(QStringLiteral("Thread%1").arg(t)).info(QStringLiteral("line %1").arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    const QStringList lines = QString::fromUtf8(readAll(dir.path() + "/tavo.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 800);
    const QRegularExpression entry(R"(^\S+ \S+ \[INFO\] \[Thread\d\] line \d+$)");
    for (const auto& line : lines)
        ASSERT_TRUE(entry.match(line).hasMatch()) << line.toStdString();
}

} // namespace
} // namespace tavo
