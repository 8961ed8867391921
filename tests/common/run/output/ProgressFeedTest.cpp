#include "ProgressFeed.h"
#include "EngineProgressRecord.h"
#include "ParsedRunOutput.h"
#include "ProgressWindowState.h"
#include "RunProfile.h"
#include "RunTestApp.h"
#include "TestTime.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using Rules = ProgressFigures::Rules;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Output the transfer stand-in printed, one file per variant and case.
QStringList recordedLines(const QString& name) {
    QFile file(QStringLiteral(NORVANE_RUN_GOLDEN "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

const char* const kVariants[] = {"classic", "orka"};

// A 75-character record and a record of the file "(null)" change nothing; the 76-character one
// is the current file. Each status line gives the rate the run moved at: the last one 5.1 MB in
// the run's 10 seconds.
TEST(ProgressFeed, RecordedOutputOfBothVariantsGivesTheSameFigures) {
    for (const char* variant : kVariants) {
        ParsedRunOutput output;
        output.setRunTotals(10485760, 10);
        ProgressFeed feed;
        ProgressWindowState shown;
        const QStringList lines = recordedLines(QString("progress-known-total-%1.txt").arg(variant));
        ASSERT_EQ(lines.size(), 6) << variant;
        ASSERT_EQ(lines[0].size(), 75) << variant;
        ASSERT_EQ(lines[5].size(), 76) << variant;

        feed.feed(ProgressFeed::EngineOne, output.chunkOf(lines[0] + "\n", 1), shown);
        EXPECT_EQ(shown.progressText, QString()) << variant << ": a 75-character line is no record";
        EXPECT_EQ(shown.engineOne.name, QString()) << variant;

        feed.feed(ProgressFeed::EngineTwo, output.chunkOf(lines.mid(1, 3).join('\n') + "\n", 2), shown);
        const ProgressWindowState afterTwoFiles = shown;
        EXPECT_EQ(shown.engineOne.name, "/home/alice/b b.bin")
            << variant << ": engine two's file, engine one's row";
        EXPECT_EQ(shown.engineOne.mode, "[Full Backup]") << variant;
        EXPECT_EQ(shown.progressText, "20.10%") << variant;

        feed.feed(ProgressFeed::EngineTwo, output.chunkOf(lines[4] + "\n", 2), shown);
        EXPECT_EQ(shown.progressText, afterTwoFiles.progressText) << variant << ": a (null) record";
        EXPECT_EQ(shown.engineOne.name, afterTwoFiles.engineOne.name) << variant;
        EXPECT_EQ(shown.transferStatus, afterTwoFiles.transferStatus) << variant;

        feed.feed(ProgressFeed::EngineOne, output.chunkOf(lines[5] + "\n", 1), shown);
        EXPECT_EQ(shown.engineOne.name, "/h/abcdefghij.dat") << variant;
        EXPECT_EQ(shown.engineOne.mode, QString()) << variant;
        // Engine two's 2107392 bytes and engine one's 3145728.
        EXPECT_EQ(shown.progressText, "50.10%") << variant;
        EXPECT_EQ(shown.level, 50) << variant;
        // 525312 bytes a second.
        EXPECT_EQ(shown.transferStatus, "5.1 MB out of 10 MB (4.01 Mb/s)") << variant;
        EXPECT_EQ(shown.estimatedTime, "00:00:09") << variant;
        EXPECT_EQ(shown.page, ProgressWindowState::Page::Progress) << variant;
    }
}

// The run's total is unknown: 2147483648 bytes until a larger file is on show, and never more
// than 100 per cent.
TEST(ProgressFeed, UnknownTotalIsAssumedUntilALargerFileAppears) {
    for (const char* variant : kVariants) {
        const QStringList lines = recordedLines(QString("progress-unknown-total-%1.txt").arg(variant));
        ASSERT_EQ(lines.size(), 3) << variant;
        const struct {
            const char* what;
            QString application;
            QString daemon;
        } steps[] = {
            {"1 GiB of the assumed 2 GiB", "50.00%", "50.00%"},
            {"2 GiB done, the 4 GiB file on show raises the total", "50.00%", "100.00%"},
            {"5 GiB done", "100.00%", "100.00%"},
        };
        ParsedRunOutput applicationRun(RunProfile::application());
        ParsedRunOutput daemonRun(RunProfile::daemon());
        applicationRun.setRunTotals(0, 30);
        ProgressFeed application;
        ProgressFeed daemon;
        ProgressWindowState shownByApplication;
        ProgressWindowState shownByDaemon;
        for (int i = 0; i < 3; ++i) {
            application.feed(ProgressFeed::EngineOne, applicationRun.chunkOf(lines[i] + "\n"),
                             shownByApplication);
            daemon.feed(ProgressFeed::EngineOne, daemonRun.chunkOf(lines[i] + "\n"), shownByDaemon);
            EXPECT_EQ(shownByApplication.progressText, steps[i].application)
                << variant << ": " << steps[i].what;
            EXPECT_EQ(shownByDaemon.progressText, steps[i].daemon) << variant << ": " << steps[i].what;
        }
        EXPECT_EQ(shownByApplication.level, 100) << variant;
        EXPECT_EQ(shownByApplication.transferStatus, QString()) << variant << ": no status without a total";
    }
}

ProgressFigures::Input running(double done, quint64 total, double elapsed, const Rules& rules) {
    ProgressFigures::Input input;
    input.engineOne.sizeForSession = done;
    input.totalSize = total;
    input.elapsedSeconds = elapsed;
    input.rules = rules;
    return input;
}

// 100 bytes a second with 48 hours, 5 minutes and 6 seconds to go: the application caps the hours
// only, the daemon the whole estimate.
TEST(ProgressFeed, CappedEstimateKeepsTheComputedMinutesInTheApplication) {
    const double toGo = 100.0 * (48 * 3600 + 5 * 60 + 6);
    const struct {
        const char* name;
        Rules rules;
        double elapsed;
        QString text;
        qint32 estimate;
    } cases[] = {
        {"application, under 20 s", Rules::application(), 10, "00:05:06", 60},
        {"daemon, under 20 s", Rules::daemon(), 10, "00:01:00", 60},
        {"application, after 100 s", Rules::application(), 100, "46:05:06", 169199},
        {"daemon, after 100 s", Rules::daemon(), 100, "46:59:59", 169199},
    };
    for (const auto& c : cases) {
        const double done = 100.0 * c.elapsed;
        const ProgressFigures figures(running(done, quint64(done + toGo), c.elapsed, c.rules));
        EXPECT_EQ(figures.remainingTime().text, c.text) << c.name;
        EXPECT_EQ(figures.remainingTime().estimatedTimeRequired, c.estimate) << c.name;
    }
}

// Both programs' status lines give the rate the run moved at, whatever the tool's samples were:
// 21.4 MB in 24 seconds is 7304.53 Kb/s (7.13 Mb/s), where the ring of samples (the run's first one and its
// latest, over ten slots) showed about a seventh of it. Skipped bytes moved nothing. The daemon's
// records and engine ends take the same rate as the application's.
TEST(ProgressFeed, TheStatusLineShowsTheRateTheRunMoved) {
    const double moved = 21.4 * 1024 * 1024;
    const struct {
        const char* name;
        Rules rules;
    } programs[] = {
        {"application", Rules::application()},
        {"daemon", Rules::daemon()},
        {"daemon engine end", Rules::daemonEngineEnd()},
    };
    const struct {
        const char* name;
        double skipped;
        QString speed;
    } cases[] = {
        {"all sent", 0, "(7.13 Mb/s)"},
        {"half of it skipped", moved / 2, "(3.57 Mb/s)"},
    };
    for (const auto& program : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.name);
            ProgressFigures::Input input = running(moved, quint64(moved * 2), 24, program.rules);
            input.engineOne.skipSize = c.skipped;
            const ProgressFigures figures(input);
            ProgressFigures::SpeedSamples samples;
            samples.store("120.00kB/s");
            samples.addCounter = 1;
            const std::optional<double> speed = figures.takeSpeedSample(samples, "980.00kB/s");
            ASSERT_TRUE(speed);
            const std::optional<QString> status = figures.transferStatusText(*speed);
            ASSERT_TRUE(status);
            EXPECT_TRUE(status->endsWith(c.speed)) << status->toStdString();
            EXPECT_TRUE(status->startsWith("21.4 MB out of 42.8 MB")) << status->toStdString();
        }
    }
}

// The run keeps whether an engine waits for its retry; the row mirrors it until that engine's
// records come again, whatever the other engine prints meanwhile, or the run is complete.
TEST(ProgressFeed, RetryingRowsMirrorTheRunsRetryState) {
    const QStringList lines = recordedLines("progress-known-total-classic.txt");
    ParsedRunOutput output;
    output.setRunTotals(10485760, 10);
    ProgressFeed feed;
    ProgressWindowState shown;
    feed.setRetrying(ProgressFeed::EngineOne, shown);
    feed.setRetrying(ProgressFeed::EngineTwo, shown);
    EXPECT_EQ(shown.engineOneRetry, "Retrying...");
    EXPECT_EQ(shown.engineTwo.name, "Retrying....");

    feed.feed(ProgressFeed::EngineTwo, output.chunkOf(lines[1] + "\n", 2), shown);
    EXPECT_TRUE(feed.isRetrying(ProgressFeed::EngineOne));
    EXPECT_FALSE(feed.isRetrying(ProgressFeed::EngineTwo));
    EXPECT_EQ(shown.engineOneRetry, "Retrying...");
    EXPECT_EQ(shown.engineTwo.name, QString());

    // A line that is no record leaves the state as it is.
    feed.feed(ProgressFeed::EngineOne, output.chunkOf(lines[2] + "\n", 1), shown);
    EXPECT_EQ(shown.engineOneRetry, "Retrying...");

    feed.feed(ProgressFeed::EngineOne, output.chunkOf(lines[1] + "\n", 1), shown);
    EXPECT_FALSE(feed.isRetrying(ProgressFeed::EngineOne));
    EXPECT_EQ(shown.engineOneRetry, QString());

    feed.setRetrying(ProgressFeed::EngineTwo, shown);
    output.setRunTotals(1, 10);
    feed.feed(ProgressFeed::EngineOne, output.chunkOf(lines[1] + "\n", 1), shown);
    EXPECT_FALSE(feed.isRetrying(ProgressFeed::EngineTwo)) << "complete";
    EXPECT_EQ(shown.engineTwo.name, QString());
}

// In-sync records show on the current-file row only every 200th time, with no transfer mode.
TEST(ProgressFeed, InSyncRecordsShowEveryTwoHundredth) {
    const QString line = "[" + QString(19, '0') + "][" + QString(15, '0') + "2048][" + QString(19, '0') +
                         "][" + QString(19, '0') + "][" + QString(19, '0') +
                         "][100][1.00kB/s][00:00:00][FILE IN SYNC][home/alice/same.txt]\n";
    ParsedRunOutput output;
    ProgressFeed feed;
    ProgressWindowState shown;
    feed.feed(ProgressFeed::EngineOne, output.chunkOf(line.repeated(199), 1), shown);
    EXPECT_EQ(shown.engineOne.name, QString());
    feed.feed(ProgressFeed::EngineOne, output.chunkOf(line, 1), shown);
    EXPECT_EQ(shown.engineOne.name, "/home/alice/same.txt");
    EXPECT_EQ(shown.engineOne.mode, QString());
}

QString progressRecord(qint64 done, qint64 size, int percent, const QString& rate, const QString& type,
                       const QString& file) {
    const auto padded = [](qint64 value) { return QString("%1").arg(value, 19, 10, QChar('0')); };
    return "[" + padded(size) + "][" + padded(size) + "][" + padded(done) + "][" + padded(0) + "][" +
           padded(0) + "][" + QString::number(percent) + "][" + rate + "][00:00:01][" + type + "][" + file +
           "]";
}

// A chunk of records read the way a run of the direction reads them.
EngineOutputChunk chunkOf(const QString& text, EngineProgressRecord::Direction direction) {
    EngineOutputChunk chunk;
    chunk.hasText = true;
    EngineProgressRecord::forEachLine(text, direction,
                                      [&](const std::optional<EngineProgressRecord>& record) {
                                          EngineOutputChunk::Line line;
                                          line.record = record;
                                          chunk.lines.append(line);
                                      });
    return chunk;
}

// The transfer mode a record puts on the current-file row names the run's direction; an in-sync
// record due on the row shows no mode in either.
TEST(ProgressFeed, TheTransferModeNamesTheRunsDirection) {
    using Direction = EngineProgressRecord::Direction;
    const struct {
        const char* type;
        Direction direction;
        const char* mode;
    } cases[] = {
        {"FULL", Direction::Backup, "[Full Backup]"},
        {"INCREMENTAL", Direction::Backup, "[Incremental Backup]"},
        {"FULL", Direction::Restore, "[Full Restore]"},
        {"Full Restore", Direction::Restore, "[Full Restore]"},
        {"INCREMENTAL", Direction::Restore, "[Incremental Restore]"},
        {"Incremental Restore", Direction::Restore, "[Incremental Restore]"},
        {"Full Backup", Direction::Restore, ""},
        {"NEW", Direction::Restore, ""},
    };
    for (const auto& c : cases) {
        ProgressFeed feed;
        ProgressWindowState shown;
        feed.feed(
            ProgressFeed::EngineTwo,
            chunkOf(progressRecord(4096, 4096, 100, "1.00kB/s", c.type, "home/alice/a.txt"), c.direction),
            shown);
        EXPECT_EQ(shown.engineOne.name, "/home/alice/a.txt") << c.type;
        EXPECT_EQ(shown.engineOne.mode, c.mode)
            << c.type << (c.direction == Direction::Restore ? ", restore" : "");
    }
    for (const Direction direction : {Direction::Backup, Direction::Restore}) {
        ProgressFeed feed;
        ProgressWindowState shown;
        EngineOutputChunk chunk = chunkOf(
            progressRecord(0, 4096, 100, "1.00kB/s", "FILE IN SYNC", "home/alice/same.txt"), direction);
        chunk.lines[0].syncShown = true;
        feed.feed(ProgressFeed::EngineOne, chunk, shown);
        EXPECT_EQ(shown.engineOne.name, "/home/alice/same.txt");
        EXPECT_EQ(shown.engineOne.mode, QString());
    }
}

// Each engine sends two lists, and a new list starts the engine's own counts again: the window
// shows the run's figures over all lists, so its percentage never falls back while bytes go on
// and ends at the run's own figure.
TEST(ProgressFeed, TheWindowShowsTheRunsFiguresOverAllLists) {
    constexpr qint64 kFileSize = 256 * 1024;
    constexpr int kFilesPerList = 4;
    ParsedRunOutput output;
    output.setRunTotals(quint64(4 * kFilesPerList * kFileSize), 10);
    ProgressFeed feed;
    ProgressWindowState shown;
    const struct {
        int engine;
        bool nextList;
        const char* percentAfter;
    } lists[] = {
        {1, false, "25.00%"},
        {2, false, "50.00%"},
        {1, true, "75.00%"},
        {2, true, "100.00%"},
    };
    double lastPercent = 0;
    int file = 0;
    for (const auto& list : lists) {
        if (list.nextList)
            output.nextList(list.engine);
        for (int i = 1; i <= kFilesPerList; ++i) {
            const QString record = progressRecord(i * kFileSize, kFileSize, 100, "1.00MB/s", "FULL",
                                                  QString("home/alice/f%1.bin").arg(++file));
            const EngineOutputChunk chunk = output.chunkOf(record + "\n", list.engine);
            feed.feed(list.engine == 1 ? ProgressFeed::EngineOne : ProgressFeed::EngineTwo, chunk, shown);
            const double percent = shown.progressText.chopped(1).toDouble();
            EXPECT_GE(percent, lastPercent) << "file " << file;
            lastPercent = percent;
            ASSERT_TRUE(chunk.lines.last().figures);
            EXPECT_EQ(shown.progressText, chunk.lines.last().figures->progressText()) << "file " << file;
        }
        EXPECT_EQ(shown.progressText, list.percentAfter) << "engine " << list.engine;
    }
    EXPECT_EQ(shown.level, 100);
}

// Files found in sync count as done from an engine's end on, so a run with files in sync reaches
// the whole of its set in the window: here one file of each engine was sent and one of each found
// in sync before engine one ends its list and sends the last file.
TEST(ProgressFeed, FilesInSyncCountAsDoneFromAnEnginesEnd) {
    runTestApp();
    constexpr qint64 kFileSize = 256 * 1024;
    ParsedRunOutput output;
    output.setRunTotals(quint64(5 * kFileSize), 10);
    ProgressFeed feed;
    ProgressWindowState shown;
    const auto send = [&](int engine, const QString& type, const QString& file) {
        const QString line = QString("[%1][%1][%1][%2][%2][100][1.00MB/s][00:00:01][%3][%4]\n")
                                 .arg(kFileSize, 19, 10, QChar('0'))
                                 .arg(0, 19, 10, QChar('0'))
                                 .arg(type, file);
        feed.feed(engine == 1 ? ProgressFeed::EngineOne : ProgressFeed::EngineTwo,
                  output.chunkOf(line, engine), shown);
    };
    for (const int engine : {1, 2}) {
        send(engine, "FULL", QString("home/alice/sent%1.bin").arg(engine));
        send(engine, "FILE IN SYNC", QString("home/alice/same%1.bin").arg(engine));
    }
    EXPECT_EQ(shown.progressText, "40.00%") << "in-sync files are not yet counted";
    output.endList(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.endsTold() == 1; }, TestTime::scaled(30000)));
    output.nextList(1);
    send(1, "FULL", "home/alice/last.bin");
    EXPECT_EQ(shown.progressText, "100.00%");
}

// Engine one's output with every kind of line: records in and out of sync, odd and missing rates,
// a file "(null)", a short record and other text. It ends with lines that change some texts and
// not others: the last status line and the current file (the 200th in-sync record) come from
// earlier records than the last one.
QStringList mixedOutput() {
    QStringList lines;
    qint64 done = 0;
    for (int i = 0; i < 250; ++i) {
        done += 4096;
        const bool inSync = i % 5 != 0;
        const QString rate = i % 7 == 3 ? "700B/s" : QString("%1.%2kB/s").arg(i % 50).arg(i % 10);
        lines << progressRecord(done, 4096, inSync || i % 2 ? 100 : 40, rate,
                                inSync ? "FILE IN SYNC" : "FULL", QString("home/alice/file %1.txt").arg(i));
        if (i == 40)
            lines << progressRecord(done, 4096, 100, "1.00kB/s", "FULL", "(null)");
        if (i == 90)
            lines << "[15360][15360][15360][40960][0][100][1.20MB/s][00:00:00][FULL][Users/a.txt]";
        if (i == 120)
            lines << "sending incremental file list";
    }
    lines << progressRecord(done + 1048576, 4096, 100, "", "FILE IN SYNC", "home/alice/last.txt");
    lines << "total size is 942080  speedup is 1.00";
    return lines;
}

void expectSameShown(const ProgressWindowState& shown, const ProgressWindowState& expected) {
    EXPECT_EQ(shown.page, expected.page);
    EXPECT_EQ(shown.enumerating, expected.enumerating);
    for (const auto& [line, expectedLine] : {std::pair(&shown.engineOne, &expected.engineOne),
                                             std::pair(&shown.engineTwo, &expected.engineTwo)}) {
        EXPECT_EQ(line->name, expectedLine->name);
        EXPECT_EQ(line->tip, expectedLine->tip);
        EXPECT_EQ(line->size, expectedLine->size);
        EXPECT_EQ(line->mode, expectedLine->mode);
    }
    EXPECT_EQ(shown.engineOneRetry, expected.engineOneRetry);
    EXPECT_EQ(shown.transferStatus, expected.transferStatus);
    EXPECT_EQ(shown.estimatedTime, expected.estimatedTime);
    EXPECT_EQ(shown.progressText, expected.progressText);
    EXPECT_EQ(shown.level, expected.level);
}

// The texts are written once a chunk is read, for its last records only: however the output is cut,
// what is shown and what the run keeps for the next chunk are what reading it line by line gives.
TEST(ProgressFeed, HowTheOutputIsCutChangesNothingShown) {
    const QStringList lines = mixedOutput();
    const struct {
        const char* name;
        RunProfile profile;
    } profiles[] = {{"application", RunProfile::application()}, {"daemon", RunProfile::daemon()}};
    struct Kept {
        QStringList speedSamples;
        qint32 estimatedTimeRequired = 0;
        bool engineTwoRetrying = false;
    };
    for (const auto& profile : profiles) {
        const auto read = [&](qsizetype linesPerChunk, ProgressWindowState& shown) {
            ParsedRunOutput output(profile.profile);
            output.setRunTotals(4 * 1024 * 1024, 30);
            ProgressFeed feed;
            feed.setRetrying(ProgressFeed::EngineOne, shown);
            feed.setRetrying(ProgressFeed::EngineTwo, shown);
            for (qsizetype from = 0; from < lines.size(); from += linesPerChunk)
                feed.feed(ProgressFeed::EngineOne,
                          output.chunkOf(lines.mid(from, linesPerChunk).join('\n') + "\n"), shown);
            return Kept{output.outputState().mTransferSpeedValueArray,
                        output.outputState().mEstimatedTimeRequired,
                        feed.isRetrying(ProgressFeed::EngineTwo)};
        };
        ProgressWindowState lineByLine;
        const Kept expected = read(1, lineByLine);
        ASSERT_FALSE(lineByLine.transferStatus.isEmpty()) << profile.name;
        for (const qsizetype linesPerChunk : {qsizetype(7), qsizetype(200), lines.size()}) {
            SCOPED_TRACE(QString("%1, %2 lines a chunk").arg(profile.name).arg(linesPerChunk).toStdString());
            ProgressWindowState shown;
            const Kept kept = read(linesPerChunk, shown);
            expectSameShown(shown, lineByLine);
            EXPECT_EQ(kept.speedSamples, expected.speedSamples);
            EXPECT_EQ(kept.estimatedTimeRequired, expected.estimatedTimeRequired);
            EXPECT_EQ(kept.engineTwoRetrying, expected.engineTwoRetrying);
        }
    }
}

} // namespace
