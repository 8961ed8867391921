/*
 * Checks which log files are deleted for their size. cleanupLogFiles() deals with the daemon
 * trace, the scheduled backup log and the monitor trace, cleanupApplicationLogFiles() with the
 * interactive trace and session log, and each has to leave the other's files alone. CleanupScene
 * fixes the clock and looks up the paths; the table tests make all five files anew for each case,
 * so that no case depends on the one before.
 */
#include "LogFileCleanup.h"
#include "Clock.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The time set by CleanupScene as the daemon trace prints it: 20:07:20 becomes 08:07 PM, without
// seconds. The two have to be changed together.
const QString date = "Wed Dec 09 2026 08:07 PM";

// Holds the clock still for one test. The destructor takes the fixed time back, so that it does
// not reach the tests that run later in the same process.
class CleanupScene {
public:
    CleanupScene() { Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(20, 7, 20))); }
    ~CleanupScene() { Clock::setFixedNow(QDateTime()); }

    // Members are built in the order they are declared, so the temporary root is in place before
    // the log paths are looked up.
    TempRoot root;
    const QString daemonTrace = TSLocalizedString("DaemonTraceFilePath");
    const QString scheduledBackupLog = TSLocalizedString("ScheduledBackupLog");
    const QString monitorTrace = TSLocalizedString("MonitorTraceFilePath");
    const QString interactiveTrace = TSLocalizedString("InteractiveTraceFilePath");
    const QString interactiveSessionLog = TSLocalizedString("InteractiveSessionLog");
};

QByteArray filled(qint64 size) {
    return QByteArray(size, 'x');
}

// -1 removes the file.
void makeFile(const QString& path, qint64 size) {
    QFile::remove(path);
    if (size < 0)
        return;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(filled(size));
}

// A missing file gives a text of its own, which lets the tables tell a deleted log from an empty
// one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(LogFileCleanup, RemovesExactlyTheLogsOverTheirLimits) {
    CleanupScene scene;
    // Deleting the scheduled backup log is noted in the daemon trace, and the daemon trace is
    // cleaned before that. With both over their limits the new trace therefore holds just this
    // line; a trace of 10 bytes keeps them and gets the line after them.
    const QByteArray traceLine = (date + " : Removing ScheduleBackupLog \n").toUtf8();
    // A log may be as large as its limit, 204800 bytes for the first two and 102400 for the
    // monitor trace; one byte more deletes it. Deleting the daemon trace or the monitor trace
    // leaves no line behind.
    const struct {
        const char* name;
        qint64 daemonTrace, scheduledBackupLog, monitorTrace;
        QByteArray daemonTraceAfter, scheduledBackupLogAfter, monitorTraceAfter;
    } cases[] = {
        {"all at their limits", 204800, 204800, 102400, filled(204800), filled(204800), filled(102400)},
        {"all one byte over", 204801, 204801, 102401, traceLine, "<missing>", "<missing>"},
        {"only the scheduled backup log over", 10, 204801, 102400, filled(10) + traceLine, "<missing>",
         filled(102400)},
        {"only the daemon trace over", 204801, 5, 0, "<missing>", filled(5), filled(0)},
        {"only the monitor trace over", 0, 204800, 102401, filled(0), filled(204800), "<missing>"},
        {"none there", -1, -1, -1, "<missing>", "<missing>", "<missing>"},
    };
    for (const auto& c : cases) {
        makeFile(scene.daemonTrace, c.daemonTrace);
        makeFile(scene.scheduledBackupLog, c.scheduledBackupLog);
        makeFile(scene.monitorTrace, c.monitorTrace);
        // At 1024000 bytes these two would go if this cleanup looked at them at all.
        makeFile(scene.interactiveTrace, 5 * 204800);
        makeFile(scene.interactiveSessionLog, 5 * 204800);

        LogFileCleanup::cleanupLogFiles();

        EXPECT_EQ(contents(scene.daemonTrace), c.daemonTraceAfter) << c.name;
        EXPECT_EQ(contents(scene.scheduledBackupLog), c.scheduledBackupLogAfter) << c.name;
        EXPECT_EQ(contents(scene.monitorTrace), c.monitorTraceAfter) << c.name;
        EXPECT_EQ(QFileInfo(scene.interactiveTrace).size(), 5 * 204800) << c.name;
        EXPECT_EQ(QFileInfo(scene.interactiveSessionLog).size(), 5 * 204800) << c.name;
    }
}

TEST(LogFileCleanup, MeasuresLogsThroughSymbolicLinks) {
    CleanupScene scene;
    const QString bigTarget = scene.root.path("elsewhere/big.log");
    const QString smallTarget = scene.root.path("elsewhere/small.log");
    makeFile(bigTarget, 300000);
    makeFile(smallTarget, 100);
    QDir().mkpath(QFileInfo(scene.daemonTrace).path());
    // The size that counts is that of the target: 300000 bytes are over the daemon trace's limit,
    // 100 bytes are under the monitor trace's, and gone.log is not created.
    ASSERT_TRUE(QFile::link(bigTarget, scene.daemonTrace));
    ASSERT_TRUE(QFile::link(smallTarget, scene.monitorTrace));
    ASSERT_TRUE(QFile::link(scene.root.path("elsewhere/gone.log"), scene.scheduledBackupLog));

    LogFileCleanup::cleanupLogFiles();

    EXPECT_FALSE(QFileInfo(scene.daemonTrace).isSymLink()) << "the oversized link is deleted";
    EXPECT_EQ(QFileInfo(bigTarget).size(), 300000) << "what it pointed to stays";
    EXPECT_TRUE(QFileInfo(scene.monitorTrace).isSymLink());
    EXPECT_TRUE(QFileInfo(scene.scheduledBackupLog).isSymLink()) << "a dangling link has no size";
}

TEST(LogFileCleanup, TheApplicationRemovesItsOwnLogsOverTheirLimitsAndNoOther) {
    CleanupScene scene;
    // Here the trace may have 102400 bytes and the session log 204800. Each is judged by itself,
    // so one can go while the other stays.
    const struct {
        const char* name;
        qint64 interactiveTrace, interactiveSessionLog;
        bool traceKept, sessionLogKept;
    } cases[] = {
        {"both at their limits", 102400, 204800, true, true},
        {"both one byte over", 102401, 204801, false, false},
        {"only the trace over", 102401, 204800, false, true},
        {"only the session log over", 0, 204801, true, false},
    };
    for (const auto& c : cases) {
        makeFile(scene.interactiveTrace, c.interactiveTrace);
        makeFile(scene.interactiveSessionLog, c.interactiveSessionLog);
        for (const QString& other : {scene.daemonTrace, scene.scheduledBackupLog, scene.monitorTrace})
            makeFile(other, 5 * 204800);

        LogFileCleanup::cleanupApplicationLogFiles();

        EXPECT_EQ(QFileInfo::exists(scene.interactiveTrace), c.traceKept) << c.name;
        EXPECT_EQ(QFileInfo::exists(scene.interactiveSessionLog), c.sessionLogKept) << c.name;
        for (const QString& other : {scene.daemonTrace, scene.scheduledBackupLog, scene.monitorTrace})
            EXPECT_EQ(QFileInfo(other).size(), 5 * 204800) << c.name;
    }
}
