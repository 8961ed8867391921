/*
 * Checks when TSBackupProgressLogger keeps lines in memory and when it appends them to a file. A
 * logging call formats a line, adds it to one of the logger's buffers, and writes that buffer out
 * on a flush or once it reaches 51200 characters. The routes table runs the same checks over five
 * calls; the later tests cover where those calls differ, chiefly in what an absent or empty
 * message means. The clock stands still throughout, so expected lines can be built as plain text
 * and counted to the character.
 */
#include "TSBackupProgressLogger.h"
#include "Clock.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// A temporary machine with a fixed clock, so that every line has a known length.
class BufferScene {
public:
    // 20:07:20 shows up in the lines as 08:07 PM; the seconds are not part of a line's date.
    BufferScene() { Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(20, 7, 20))); }
    // The fixed time is process-wide and would otherwise stay set for the tests that run after
    // this one.
    ~BufferScene() { Clock::setFixedNow(QDateTime()); }

    TempRoot root;
};

const QString date = "Wed Dec 09 2026 08:07 PM";

QString sessionLine(const QString& message) {
    return "Information : " + date + " : " + message + " \n";
}
QString traceLine(const QString& message) {
    return date + " : " + message + " \n";
}

// A file that can't be opened gives a marker text, so a missing file is not mistaken for an empty
// one.
QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
}

// One way into one buffer: the call, the file its buffer goes to and the line a message makes.
struct Route {
    const char* name;
    std::function<void(TSBackupProgressLogger&, const QString&, bool)> log;
    // A function and not a stored text, so the path is looked up each time a test asks for it.
    std::function<QString()> path;
    std::function<QString(const QString&)> line;
};

std::vector<Route> routes(const TempRoot& root) {
    // Captured by value in the lambdas below, as they are called after this function has returned.
    const QString explicitPath = root.path("Session Logs/Backup 12-09-2026-20-07-20");
    return {
        {"logDaemonSession", [](auto& logger, auto& m, bool f) { logger.logDaemonSession(m, f); },
         [] { return TSLocalizedString("ScheduledBackupLog"); }, sessionLine},
        {"logTessarySession", [](auto& logger, auto& m, bool f) { logger.logTessarySession(m, f); },
         [] { return TSLocalizedString("InteractiveSessionLog"); }, sessionLine},
        {"writeSessionLog",
         [explicitPath](auto& logger, auto& m, bool f) { logger.writeSessionLog(m, explicitPath, f); },
         [explicitPath] { return explicitPath; }, sessionLine},
        {"logInteractiveTrace", [](auto& logger, auto& m, bool f) { logger.logInteractiveTrace(m, f); },
         [] { return TSLocalizedString("InteractiveTraceFilePath"); }, traceLine},
        {"logDaemonTrace", [](auto& logger, auto& m, bool f) { logger.logDaemonTrace(m, f); },
         [] { return TSLocalizedString("DaemonTraceFilePath"); }, traceLine},
    };
}

// A message whose line has exactly the given length.
QString messageForLineLength(const Route& route, qsizetype length) {
    // The line of an empty message is all overhead: 43 characters for a session line (14 for the
    // type word and its colon, 24 for the date, 3 and 2 for the separators) and 29 for a trace
    // line. A session line of 51200 characters thus needs 51157 times m. The length asked for must
    // not be below the overhead.
    const qsizetype overhead = route.line("").size();
    return QString(length - overhead, 'm');
}

} // namespace

TEST(TSBackupProgressLogger, EveryBufferIsWrittenOutWhenItReaches51200Characters) {
    BufferScene scene;
    for (const Route& route : routes(scene.root)) {
        // A fresh logger for each route starts with empty buffers, so the count begins at zero.
        TSBackupProgressLogger logger;
        const QString first = messageForLineLength(route, 51199);
        route.log(logger, first, false);
        EXPECT_FALSE(QFile::exists(route.path())) << route.name << ": 51199 characters stay buffered";
        // The short line takes the buffer past the limit, and both lines are written together
        // though no flush was asked for.
        route.log(logger, "x", false);
        EXPECT_EQ(contents(route.path()), route.line(first) + route.line("x")) << route.name;

        // Write-outs append, so the file has to go before the next exact comparison. The logger
        // stays the same: had the first write-out not emptied its buffer, the old lines would show
        // up here again.
        QFile::remove(route.path());
        // Exactly 51200 characters are enough for a write-out; the limit does not have to be
        // exceeded.
        const QString whole = messageForLineLength(route, 51200);
        route.log(logger, whole, false);
        EXPECT_EQ(contents(route.path()), route.line(whole)) << route.name << ": one line reaching the limit";
    }
}

TEST(TSBackupProgressLogger, AFlushWritesTheBufferOutAndEmptiesIt) {
    BufferScene scene;
    for (const Route& route : routes(scene.root)) {
        TSBackupProgressLogger logger;
        route.log(logger, "first", false);
        route.log(logger, "second", false);
        EXPECT_FALSE(QFile::exists(route.path())) << route.name;
        route.log(logger, "third", true);
        const QString written = route.line("first") + route.line("second") + route.line("third");
        EXPECT_EQ(contents(route.path()), written) << route.name;
        // Just the fourth line is added to the file. An earlier line appearing twice would mean
        // that the flush had left the buffer filled.
        route.log(logger, "fourth", true);
        EXPECT_EQ(contents(route.path()), written + route.line("fourth")) << route.name;
    }
}

TEST(TSBackupProgressLogger, TheTwoRunLogsShareOneBuffer) {
    BufferScene scene;
    TSBackupProgressLogger logger;
    logger.logDaemonSession("from the schedule", false);
    // The flushing call decides the file. The daemon's line was waiting in the shared buffer and
    // goes along into the interactive log, so the scheduled log is never created.
    logger.logTessarySession("from the window", true);
    EXPECT_EQ(contents(TSLocalizedString("InteractiveSessionLog")),
              sessionLine("from the schedule") + sessionLine("from the window"));
    EXPECT_FALSE(QFile::exists(TSLocalizedString("ScheduledBackupLog")));
}

TEST(TSBackupProgressLogger, WriteSessionLogWithoutAMessageIsAFlush) {
    BufferScene scene;
    const QString path = scene.root.path("Backup 12-09-2026-20-07-20");
    TSBackupProgressLogger logger;
    logger.writeSessionLog(QString("copied a"), path, false);
    // A null QString still makes the optional hold a value, so it counts as a message and adds a
    // line with empty text.
    logger.writeSessionLog(QString(), path, false);
    EXPECT_FALSE(QFile::exists(path)) << "an empty text is a message";
    // Without a message the buffer is written out even though the flush argument is false, and no
    // line is added.
    logger.writeSessionLog(std::nullopt, path, false);
    EXPECT_EQ(contents(path), sessionLine("copied a") + sessionLine(""));

    logger.writeSessionLog(QString("dropped"), path, false);
    // Empties the buffer without writing it; the flush that follows finds nothing and leaves the
    // file as it was.
    logger.refreshSessionLogBuffer();
    logger.writeSessionLog(std::nullopt, path, true);
    EXPECT_EQ(contents(path), sessionLine("copied a") + sessionLine(""));
}

// Session lines are a run's records: a write-out that fails (here onto a device that is always
// full) is told once to whoever asks, and a write-out that succeeds tells nothing.
TEST(TSBackupProgressLogger, SessionLinesThatCouldNotBeWrittenAreToldOnce) {
    BufferScene scene;
    const QString path = scene.root.path("Backup 12-09-2026-20-07-20");
    TSBackupProgressLogger logger;
    logger.writeSessionLog(QString("kept"), path, true);
    logger.logDaemonSession("kept too", true);
    EXPECT_FALSE(logger.takeLostSessionLines());

    // Without a flush the line just waits in the buffer, so no loss can have happened yet.
    logger.writeSessionLog(QString("buffered for the full disk"), "/dev/full", false);
    EXPECT_FALSE(logger.takeLostSessionLines()) << "nothing was due to be written";
    // This write-out fails. Asking for the loss also resets it, so the second question gets false.
    logger.writeSessionLog(std::nullopt, "/dev/full", true);
    EXPECT_TRUE(logger.takeLostSessionLines());
    EXPECT_FALSE(logger.takeLostSessionLines()) << "told once";

    // The failed text was dropped from the buffer with the failure. Had it been kept, it would now
    // land in this run's file ahead of the new line.
    logger.writeSessionLog(QString("after the loss"), path, true);
    EXPECT_EQ(contents(path), sessionLine("kept") + sessionLine("after the loss"))
        << "the lost buffer does not follow later lines";
    EXPECT_FALSE(logger.takeLostSessionLines());
}

TEST(TSBackupProgressLogger, InteractiveTraceWithoutAMessageDoesNothing) {
    BufferScene scene;
    const QString path = TSLocalizedString("InteractiveTraceFilePath");
    TSBackupProgressLogger logger;
    logger.logInteractiveTrace(QString("Start of login"), false);
    // Unlike writeSessionLog, an absent message is no flush here, even with the flush argument
    // set: the first line goes on waiting.
    logger.logInteractiveTrace(std::nullopt, true);
    EXPECT_FALSE(QFile::exists(path));
    // A null QString is a message again: it adds an empty line, and the flush writes both.
    logger.logInteractiveTrace(QString(), true);
    EXPECT_EQ(contents(path), traceLine("Start of login") + traceLine(""));
}

// The daemon's trace tells "no message object" (std::nullopt: nothing is written, whatever
// the flush) from an empty message (no line is added, but a flush writes the buffer out).
TEST(TSBackupProgressLogger, DaemonTraceFlushesOnlyWithAMessageObject) {
    BufferScene scene;
    const QString path = TSLocalizedString("DaemonTraceFilePath");
    TSBackupProgressLogger logger;
    logger.logDaemonTrace(QString("Start of timer"), false);
    logger.logDaemonTrace(std::nullopt, true);
    EXPECT_FALSE(QFile::exists(path));
    logger.logDaemonTrace(QString(""), true);
    EXPECT_EQ(contents(path), traceLine("Start of timer"));
    // The null QString counts as a message object as well, but the buffer is empty by now and the
    // file does not grow.
    logger.logDaemonTrace(QString(), true);
    EXPECT_EQ(contents(path), traceLine("Start of timer")) << "the buffer was emptied";
}

TEST(TSBackupProgressLogger, WriteUsingMainThreadWritesTheDaemonTraceAndKeepsIt) {
    BufferScene scene;
    const QString path = TSLocalizedString("DaemonTraceFilePath");
    TSBackupProgressLogger logger;
    // With nothing buffered not even an empty file is made.
    logger.writeUsingMainThread();
    EXPECT_FALSE(QFile::exists(path));
    logger.logDaemonTrace(QString("kept"), false);
    // The buffer is written but not emptied, so two calls leave the line in the file twice, and
    // the flush at the end writes it a third time.
    logger.writeUsingMainThread();
    logger.writeUsingMainThread();
    EXPECT_EQ(contents(path), traceLine("kept") + traceLine("kept"));
    logger.logDaemonTrace(QString(""), true);
    EXPECT_EQ(contents(path), traceLine("kept") + traceLine("kept") + traceLine("kept"));
}

TEST(TSBackupProgressLogger, TheSharedLoggerIsOneAndOwnLoggersKeepTheirOwnBuffers) {
    BufferScene scene;
    const QString path = TSLocalizedString("DaemonTraceFilePath");
    TSBackupProgressLogger& shared = TSBackupProgressLogger::progressLogger();
    EXPECT_EQ(&shared, &TSBackupProgressLogger::progressLogger());
    TSBackupProgressLogger own;
    shared.logDaemonTrace(QString("shared"), false);
    own.logDaemonTrace(QString("own"), true);
    EXPECT_EQ(contents(path), traceLine("own"));
    // Flushing through a second call to progressLogger reaches the line buffered above. It also
    // leaves the shared buffer empty, which matters because that logger outlives this test.
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
    EXPECT_EQ(contents(path), traceLine("own") + traceLine("shared"));
}

TEST(TSBackupProgressLogger, ConcurrentDaemonTracesLoseNoLineAndKeepEachThreadsOrder) {
    BufferScene scene;
    const QString path = TSLocalizedString("DaemonTraceFilePath");
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    // The main thread logs too, as number 8, so nine writers make 9 * 2500 = 22500 lines.
    constexpr int workers = 8;
    constexpr int linesEach = 2500;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker)
        threads.emplace_back([&logger, worker] {
            for (int line = 0; line < linesEach; ++line)
                logger.logDaemonTrace(QString("worker %1 line %2").arg(worker).arg(line), line % 700 == 699);
        });
    for (int line = 0; line < linesEach; ++line)
        logger.logDaemonTrace(QString("worker %1 line %2").arg(workers).arg(line), false);
    for (auto& thread : threads)
        thread.join();
    // After the joins one flush brings out whatever the last lines left in the buffer.
    logger.logDaemonTrace(QString(""), true);

    const QStringList lines = contents(path).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), (workers + 1) * linesEach);
    // The next line number expected from each writer, from 0. Writers may interleave freely, but
    // within one writer the numbers have to rise without a gap or a repeat.
    std::vector<int> next(workers + 1);
    for (const QString& line : lines) {
        const QStringList words = line.mid(date.size() + 3).split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(words.size(), 4) << line.toStdString();
        const int worker = words[1].toInt();
        ASSERT_TRUE(worker >= 0 && worker <= workers) << line.toStdString();
        ASSERT_EQ(words[3].toInt(), next[worker]) << line.toStdString();
        ++next[worker];
    }
}
