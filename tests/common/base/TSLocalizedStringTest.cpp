/*
 * Tests the lookup of texts and paths in the configuration table, along with the date formatter
 * and the replaceable clock. TempRoot supplies the table, which some tests damage and then mend to
 * see that lookups fall back to the key and recover in the same process. The clock and the trace
 * writer keep state beyond a single call, so the tests that set them also reset them.
 */
#include "TSLocalizedString.h"
#include "Clock.h"
#include "DateFormat.h"
#include "HostPaths.h"
#include "TSBackupProgressLogger.h"
#include "TempRoot.h"
#include "TraceCapture.h"
#include "TraceSink.h"

#include <QFile>

#include <gtest/gtest.h>

#include <clocale>

TEST(TSLocalizedString, LooksUpValuesAndFallsBackToTheKey) {
    TempRoot root;
    EXPECT_EQ(TSLocalizedString(""), "");
    EXPECT_EQ(TSLocalizedString("ApplicationName"), "Norvane for Linux");
    EXPECT_EQ(TSLocalizedString("NoSuchKey"), "NoSuchKey");
    // The value is not fixed text: it begins with the application support folder in use, so the
    // expected path is built at run time.
    EXPECT_EQ(TSLocalizedString("DaemonTraceFilePath"),
              HostPaths::applicationSupportFolder() + "/Logs/Traces/daemon-trace.log");
}

TEST(TSLocalizedString, BothBrandTablesCarryTheSameKeys) {
    TempRoot root("tessary");
    EXPECT_EQ(TSLocalizedString("ApplicationName"), "Tessary for Linux");
    EXPECT_TRUE(TSLocalizedString("ScheduledBackupLog").startsWith(HostPaths::applicationSupportFolder()));
}

// The table is process-wide, so each kind of damage runs in a process of its own.
class DamagedTable : public testing::TestWithParam<QByteArray> {};

TEST_P(DamagedTable, GivesKeysWithATraceLineAndIsReadAgainOnceMended) {
    TempRoot root;
    TraceCapture trace;
    QFile file(root.localizableTablePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    // An empty parameter stands for a missing table, so the file is removed instead of emptied.
    if (GetParam().isEmpty())
        file.remove();
    else {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(GetParam());
        file.close();
    }
    EXPECT_EQ(TSLocalizedString("ApplicationName"), "ApplicationName");
    EXPECT_TRUE(trace.contains("Configuration table not readable"));

    // The failed read must not be remembered: once the good bytes are back, the next lookup reads
    // the table again without a restart.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good);
    file.close();
    EXPECT_EQ(TSLocalizedString("ApplicationName"), "Norvane for Linux");
}

// The cases are a missing file, XML cut off in the middle, a binary header without a usable body,
// and a well-formed list whose root is an array where keys are needed.
INSTANTIATE_TEST_SUITE_P(TSLocalizedString, DamagedTable,
                         testing::Values(QByteArray(),
                                         QByteArray("<?xml version=\"1.0\"?><plist><dict><key>A"),
                                         QByteArray("bplist00\x01\x02", 10),
                                         QByteArray("<plist><array/></plist>")));

TEST(DateFormat, UsesTheCLocaleWhateverTheUsersLocale) {
    // setlocale leaves the locale as it was when the one asked for is not installed, so trying two
    // makes it likelier that a foreign one is active. English day and month names must come out
    // regardless.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::setlocale(LC_ALL, "fr_FR.UTF-8");
    const QDateTime date(QDate(2026, 12, 9), QTime(20, 7, 20));
    EXPECT_EQ(DateFormat::format(date, "%a %b %d %Y %I:%M %p"), "Wed Dec 09 2026 08:07 PM");
    EXPECT_EQ(DateFormat::format(date, " %m-%d-%Y-%H-%M-%S"), " 12-09-2026-20-07-20");
}

TEST(Clock, AnswersAFixedTimeUntilReset) {
    const QDateTime fixed(QDate(2026, 1, 2), QTime(3, 4, 5));
    Clock::setFixedNow(fixed);
    EXPECT_EQ(Clock::now(), fixed);
    // An invalid date lifts the fixed time. Left in place, it would go on answering for whatever
    // runs later in this process.
    Clock::setFixedNow(QDateTime());
    EXPECT_GT(Clock::now(), fixed);
}

// A program routes the platform's trace into its own log, whose path is itself looked up in the
// table: a table that cannot be read must not make that lookup wait for itself or trace forever.
TEST(TSLocalizedString, ATraceWriterThatLooksUpItsOwnFileWorksWithAnUnreadableTable) {
    TempRoot root;
    QFile file(root.localizableTablePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<plist><dict><key>broken");
    file.close();
    // The writer looks up the log's path in the same table whose failure it is reporting, which
    // closes the circle this test is about.
    TraceSink::setWriter([](const QString& message) {
        TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
    });

    // That this call returns at all is half of the check. The other half is the file below: an
    // unreadable table gives back the key, and used as a path it would create a log of that name
    // in the working directory.
    EXPECT_EQ(TSLocalizedString("ApplicationName"), "ApplicationName");
    EXPECT_FALSE(QFile::exists("DaemonTraceFilePath")) << "no log is written under the key's own name";

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good);
    file.close();
    // With the table mended the same writer finds its path, so the line must reach the real log.
    TraceSink::trace("a line of the platform layer");
    QFile trace(TSLocalizedString("DaemonTraceFilePath"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("a line of the platform layer"));
    // The writer outlives the test unless removed, and would send later traces to a log under a
    // root that is gone.
    TraceSink::setWriter({});
}
