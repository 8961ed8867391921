/*
 * Feeds the transfer tool's output as text into updateProgress and checks what the controller
 * makes of it: counts, session log, used quota, journals and window. Line and chunk build the
 * records, and listFor has to come first wherever a finished file is meant to count. state() is
 * the controller's own window state, which tests may change, while shown() is what the window was
 * last given after a turn of the event loop. The fixed clock and the in-sync total belong to the
 * whole process, so the fixture resets them around the tests.
 */
#include "Clock.h"
#include "DaemonTestApp.h"
#include "EngineControllerFixture.h"
#include "EngineJournalWriter.h"
#include "EventWait.h"
#include "Extention.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "NorvaneProcessLib.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Used quota and list sizes are kept in units of 1048576 bytes, and rates and estimates here are
// reckoned with it too.
constexpr double kMiB = 1048576.0;

// Nineteen digits hold the largest qint64, so every number that is not negative comes out at the
// same width: 2048 becomes 0000000000000002048.
QString padded(qint64 value) {
    return QString("%1").arg(value, 19, 10, QChar('0'));
}

// One progress record of the classic tool, padded past 75 characters as the tool pads it.
struct Line {
    // The tests fill these fields by position, so their order must stay: name, type, percent,
    // size, offset, total transfer, cumulative, rate.
    QString fname;
    QString type = "FULL";
    int percent = 100;
    qint64 size = 2048;
    qint64 offset = 2048;
    // Becomes the engine's cumulativeSizeForSession, which the window's percentage is worked out
    // from.
    qint64 totalTransfer = 0;
    // Becomes the engine's cumalativeIncrimaentalSkipSize, although the field's name suggests the
    // other counter.
    qint64 cumulative = 0;
    QString rate = "1.00MB/s";

    // The record's order differs from that of the fields: the offset comes before the size, and a
    // fixed 0 stands between the two totals. The five padded numbers alone make 95 digits, so
    // every record is longer than 75 characters.
    QString text() const {
        return "[" + padded(offset) + "][" + padded(size) + "][" + padded(totalTransfer) + "][" + padded(0) +
               "][" + padded(cumulative) + "][" + QString::number(percent) + "][" + rate + "][00:00:01][" +
               type + "][" + fname + "]";
    }
};

// Each record ends with a newline, the last one too, so a chunk holds whole lines only.
QString chunk(const QList<Line>& lines) {
    QString text;
    for (const Line& line : lines)
        text += line.text() + "\n";
    return text;
}

class EngineOutput : public EngineControllerFixture {
protected:
    void SetUp() override {
        EngineControllerFixture::SetUp();
        // The total is a static value and would otherwise still hold the in-sync bytes of an
        // earlier test.
        Extention::setTotalSizeValue(0);
    }
    void TearDown() override {
        EngineControllerFixture::TearDown();
        // A null date takes back the time a test has fixed, so that it does not reach the next
        // test.
        Clock::setFixedNow(QDateTime());
    }

    // What the run keeps for its window, and what the window was last given to show.
    ProgressWindowState& state() const { return controller->mProgressState; }
    // Rendering waits until the current turn of the event loop is over, so the turn has to be let
    // through before the window's state is read.
    const ProgressWindowState& shown() const { return windows->progress.renderedAfterTurn(*controller); }

    // A file of the backup set; its record names it without the leading "/".
    QString makeFile(const QString& relative, const QByteArray& contents = "data") const {
        const QString path = root.path(relative);
        // QFile does not create missing folders, so the path is made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // The QFile is closed and flushed on leaving, so the file has its full size on disk when
        // the caller goes on.
        return path;
    }

    QString ldbFolder() const {
        return NorvaneDaemonController::fillTemplate(
            controller->pathForApplicationFile(NorvaneDaemonController::kLDBFolder),
            {controller->gNorvaneUserName});
    }
    // The pattern must match the whole name, so ".ibt" does not find a journal that is still
    // called ".ibt.progress".
    QStringList journals(const QString& ending) const {
        return QDir(ldbFolder()).entryList({"*" + ending}, QDir::Files, QDir::Name);
    }
    // Each journal row as FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER,
    // OPERATION_TYPE, BKSET_LMD, SYNC_DATE.
    QList<QStringList> journalRows(const QString& name) const {
        std::unique_ptr<FMDatabase> database = FMDatabase::databaseWithPath(ldbFolder() + "/" + name);
        EXPECT_TRUE(database->open());
        QList<QStringList> rows;
        std::unique_ptr<FMResultSet> result = database->executeQuery(
            "SELECT FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, OPERATION_TYPE, "
            "BKSET_LMD, SYNC_DATE FROM FILE_TABLE_TEMP ORDER BY FILEPATH");
        // A query that fails gives no result object, and the caller then sees an empty list of
        // rows.
        while (result && result->next()) {
            QStringList row;
            for (int column = 0; column < 9; ++column)
                row << result->stringForColumnIndex(column);
            rows << row;
        }
        return rows;
    }
};

// Three kinds of text are passed over: a plain message, a record of only 75 characters, and broken
// brackets. They still show that the engine is talking, which is enough to take the retry texts
// away.
TEST_F(EngineOutput, LinesThatAreNoProgressRecordChangeNothingButTheRetryTexts) {
    state().engineOneRetry = "Retrying...";
    state().engineOne.name = "Retrying...";
    state().engineTwo.name = "Retrying....";
    const QString text = "sending incremental file list\n"
                         "[15360][15360][15360][40960][0][100][1.20MB/s][00:00:00][FULL][Users/a.txt]\n"
                         "<not closed\n\n[1][2]\n";
    // Guards the sample itself: at 75 characters it sits right at the length that is still too
    // short, and an edit must not move it unnoticed.
    ASSERT_EQ(QString("[15360][15360][15360][40960][0][100][1.20MB/s][00:00:00][FULL][Users/a.txt]").size(),
              75);
    controller->updateProgress(text, one());
    EXPECT_EQ(controller->mRun.mSuccessCount, 0);
    EXPECT_TRUE(controller->mEngineOneBackupFileList.isEmpty());
    EXPECT_EQ(one()->cumulativeSizeForSession(), 0);
    EXPECT_TRUE(shown().engineOneRetry.isEmpty());
    EXPECT_TRUE(shown().engineOne.name.isEmpty());
    EXPECT_TRUE(shown().engineTwo.name.isEmpty());
    // The first output of a run turns the window to its progress page.
    EXPECT_EQ(shown().page, ProgressWindowState::Page::Progress);
    EXPECT_TRUE(controller->mBackupRestoreProgressDisplayed);
}

// A completed file is logged, recorded and counted once in the run, whichever engine reports
// it again; an in-sync file only joins the in-sync list; a file under way counts nothing.
TEST_F(EngineOutput, CompletedFilesAreLoggedRecordedAndCountedOncePerRun) {
    const QString full = makeFile("home/ann/full.txt", QByteArray(3 * 1048576, 'f'));
    const QString changed = makeFile("home/ann/changed.txt", QByteArray(4096, 'c'));
    const QString same = makeFile("home/ann/same.txt", QByteArray(512, 's'));
    const QString underWay = makeFile("home/ann/big.bin");
    // The full file is on both lists, so it is the run's own memory of finished files, not the
    // list, that keeps the second engine's report from counting.
    listFor(one(), {full, changed, same, underWay});
    listFor(two(), {full});
    // Adding 3 MB to -3 would give 0. The 3.0 expected below shows that a negative start is taken
    // as 0.
    controller->mUsedQuota = -3;
    // The first record says 2 MB were sent of a 3 MB file. The second is incremental and the last
    // stands at 40 percent, so neither of these two adds to the used quota.
    controller->updateProgress(chunk({{full.mid(1), "FULL", 100, 3 * 1048576, 2 * 1048576},
                                      {changed.mid(1), "INCREMENTAL", 100, 4096, 1024},
                                      {same.mid(1), "FILE IN SYNC", 100, 512, 0},
                                      {underWay.mid(1), "FULL", 40, 9000, 3600}}),
                               one());
    controller->updateProgress(chunk({{full.mid(1), "FULL", 100, 3 * 1048576, 2 * 1048576}}), two());
    controller->updateProgress(chunk({{full.mid(1), "FULL", 100, 3 * 1048576, 2 * 1048576}}), one());

    EXPECT_EQ(controller->mRun.mSuccessCount, 2);
    // The finished file stays with engine one, which reported it first. The keys come out sorted,
    // so changed precedes full.
    EXPECT_EQ(controller->mEngineOneBackupFileList.keys(), (QStringList{changed, full}));
    EXPECT_TRUE(controller->mEngineTwoBackupFileList.isEmpty());
    EXPECT_EQ(controller->mTotalSyncFileList.keys(), QStringList{same});
    EXPECT_EQ(Extention::totalSizeValue(), 512);
    // Only the full transfer adds to the used quota, from 0 rather than below it: the file's size,
    // whatever crossed the wire for it.
    EXPECT_DOUBLE_EQ(controller->mUsedQuota, 3.0);
    const QString session = sessionText();
    EXPECT_EQ(session.count("[Full Backup] Backed up file: " + full + " File Size: 3 MB"), 1)
        << session.toStdString();
    EXPECT_EQ(session.count("[Incremental Backup] Backed up file: " + changed + " File Size: 4 KB"), 1);
    EXPECT_FALSE(session.contains(same));
    EXPECT_FALSE(session.contains(underWay));

    // An empty record with the flush flag writes out what is queued, as two files are far too few
    // to start a journal by themselves.
    controller->insertRecordForEngine(std::nullopt, one(), true);
    QList<QStringList> rows;
    for (const QString& journal : journals(".ibt"))
        rows += journalRows(journal);
    ASSERT_EQ(rows.size(), 2);
    // The database path has backslashes for slashes and one more in front, so it begins with two.
    EXPECT_EQ(rows.at(0).at(0), "\\" + QString(changed).replace('/', '\\'));
    EXPECT_EQ(rows.at(1).at(0), "\\" + QString(full).replace('/', '\\'));
}

// The transfer tool's word is checked before a finished file counts: a file not of its
// engine's list counts nothing, a record that says more was sent than the file holds leaves the
// file failed and named, and a used quota no account can have leaves the run's figure as it was.
TEST_F(EngineOutput, ATransferToolsFinishedFileCountsOnlyForItsListAndWithinTheFilesSize) {
    const QString listed = makeFile("home/ann/listed.txt", QByteArray(1000, 'l'));
    const QString other = makeFile("home/ann/other.txt", QByteArray(1000, 'o'));
    const QString ofEngineTwo = makeFile("home/ann/two.txt", QByteArray(1000, 't'));
    // Listed but never created, so there is no size on disk to hold the tool's figures against.
    // The file still counts, but its reported size is kept out of the used quota.
    const QString gone = root.path("home/ann/gone.bin");
    listFor(one(), {listed, gone});
    listFor(two(), {ofEngineTwo});
    struct Case {
        const char* name;
        Line line;
        int counted;
        double usedQuota;
        QString sessionLine;
    };
    // This is 2 to the power of 62, which still fits into a qint64 and has 19 digits, so the
    // record keeps its form.
    const qint64 huge = qint64(1) << 62;
    const Case cases[] = {
        {"a name never listed", {other.mid(1), "FULL", 100, 1000, 1000, 5000}, 0, 0, ""},
        {"a name of the other engine's list", {ofEngineTwo.mid(1), "FULL", 100, 1000, 1000, 5000}, 0, 0, ""},
        {"an in-sync name never listed", {other.mid(1), "FILE IN SYNC", 100, 1000, 0, 5000}, 0, 0, ""},
        {"an offset far past the file's size",
         {listed.mid(1), "FULL", 100, huge, huge},
         0,
         0,
         "Error: " + listed + " Reason: the transfer tool reported more bytes sent than the file holds"},
        {"a file gone since, of a size no account holds", {gone.mid(1), "FULL", 100, huge, huge}, 1, 0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // One controller serves all the cases, so the figures are set back before each record.
        controller->mRun.mSuccessCount = 0;
        controller->mUsedQuota = 0;
        Extention::setTotalSizeValue(0);
        controller->updateProgress(chunk({test.line}), one());
        EXPECT_EQ(controller->mRun.mSuccessCount, test.counted);
        EXPECT_DOUBLE_EQ(controller->mUsedQuota, test.usedQuota);
        EXPECT_EQ(Extention::totalSizeValue(), 0) << "nothing joined the in-sync total";
        // The first three records carry a total transfer of 5000, so a 0 here shows that they were
        // passed over whole. The last two carry 0 themselves.
        EXPECT_EQ(one()->cumulativeSizeForSession(), 0) << "the engine's counters did not follow";
        const QString session = sessionText();
        // The name must be missing only where the record is ignored. The impossible offset names
        // its file as failed, and the vanished file is counted.
        if (test.counted == 0 && test.sessionLine.isEmpty()) {
            EXPECT_FALSE(session.contains(test.line.fname)) << session.toStdString();
        }
        EXPECT_TRUE(session.contains(test.sessionLine)) << session.toStdString();
    }
    // Over all the cases, only the vanished file has joined the finished ones; the file with the
    // impossible offset has not.
    EXPECT_EQ(controller->mEngineOneBackupFileList.keys(), QStringList{gone});
    EXPECT_TRUE(controller->mEngineTwoBackupFileList.isEmpty());
}

// The records carry running totals, so the engine's counters take the new value and do not add it:
// after 5000, a record of 9100 gives 9100.
TEST_F(EngineOutput, EngineCountersFollowTheRecordsOfFilesTheEngineHasNotFinished) {
    const QString done = makeFile("home/ann/done.txt");
    listFor(two(), {done});
    Line first{done.mid(1), "FULL", 100, 100, 100, 5000, 700};
    controller->updateProgress(chunk({first}), two());
    EXPECT_EQ(two()->cumulativeSizeForSession(), 5000);
    EXPECT_EQ(two()->cumalativeIncrimaentalSkipSize(), 700);
    EXPECT_EQ(one()->cumulativeSizeForSession(), 0);
    // A record of a file this engine finished already leaves its counters alone.
    Line again{done.mid(1), "FULL", 100, 100, 100, 9000, 900};
    controller->updateProgress(chunk({again}), two());
    EXPECT_EQ(two()->cumulativeSizeForSession(), 5000);
    // This file is on no list, yet the counters follow its record, because at 30 percent it is not
    // a finished file that has to be checked.
    Line next{"home/ann/next.txt", "FULL", 30, 100, 30, 9100, 900};
    controller->updateProgress(chunk({next}), two());
    EXPECT_EQ(two()->cumulativeSizeForSession(), 9100);
    EXPECT_EQ(two()->cumalativeIncrimaentalSkipSize(), 900);
}

// The percentage comes from the engines' session totals, not from the record's own 50 percent. An
// unknown total counts as 2147483648 bytes, of which 1073741824 are half.
TEST_F(EngineOutput, TheWindowShowsTheShareOfTheKnownOrAssumedTotal) {
    struct Case {
        const char* name;
        quint64 total;
        qint64 done;
        QString percent;
        bool statusShown;
    };
    const Case cases[] = {
        {"unknown total: measured against 2 GiB, no status line", 0, 1073741824, "50.00%", false},
        {"known total", 4000, 1000, "25.00%", true},
        {"past the total: held at 100", 4000, 9000, "100.00%", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        controller->mTotalSize = test.total;
        // A marker text that no real status has, so a status line left alone can be told from one
        // written anew.
        state().transferStatus = "before";
        state().engineOneRetry = "waiting";
        // Both flags are set before each case, because only the case that reaches 100 percent may
        // clear them, and it must clear both although engine two alone reports.
        controller->mRun.mEngineOneRetryFlag = controller->mRun.mEngineTwoRetryFlag = true;
        controller->updateProgress(chunk({{"home/ann/x.bin", "FULL", 50, 10, 5, test.done, 0}}), two());
        EXPECT_EQ(shown().progressText, test.percent);
        // The level is the whole part of the percentage, so "25.00%" gives 25.
        EXPECT_EQ(shown().level, int(test.percent.chopped(1).toDouble()));
        EXPECT_EQ(shown().transferStatus != "before", test.statusShown)
            << shown().transferStatus.toStdString();
        // Reaching 100 % clears both engines' retries.
        const bool complete = test.percent == "100.00%";
        EXPECT_EQ(controller->mRun.mEngineOneRetryFlag, !complete);
        EXPECT_EQ(shown().engineOneRetry.isEmpty(), complete);
    }
    // The 9000 bytes done are held at the total, so both sizes in the status line read the same.
    const QString total = TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(4000)));
    // The rate is what the run moved, 4000 bytes in its first second, not the tool's samples.
    const QString speed = TSUtility::formatedFileSizeInBits(QVariant::fromValue(quint64(4000)));
    EXPECT_EQ(shown().transferStatus, total + " out of " + total + " (" + speed + "/s)")
        << shown().transferStatus.toStdString();
}

TEST_F(EngineOutput, RateSamplesAverageOverTheLastTenAndEachRecordSetsTheRemainingTime) {
    // With no sample yet, the average is a fixed 51200 bytes a second, so an estimate never
    // divides by zero.
    EXPECT_DOUBLE_EQ(controller->calulateAverageTransferSpeed(), 51200);
    controller->mTotalSize = 100 * kMiB;
    // The clock stands still, so all twelve records see the same elapsed time, 100 seconds after
    // the start set below.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0)));
    controller->mElapsedTimerStartDate = QDateTime(QDate(2026, 3, 4), QTime(9, 58, 20));
    // The first two samples are far larger than the rest. Only the last ten count, so both must
    // have dropped out, leaving an average of 2.00 kB/s, or 2048 bytes.
    for (int i = 0; i < 12; ++i)
        controller->updateProgress(chunk({{"home/ann/x.bin", "FULL", 10, 100, 10, qint64(10 * kMiB), 0,
                                           i < 2 ? "9.00GB/s" : "2.00kB/s"}}),
                                   one());
    EXPECT_EQ(controller->mTransferSpeedValueArray.size(), 10);
    // The counter goes on past ten while the array stays at ten.
    EXPECT_EQ(controller->transferSpeedAddCounter, 12);
    EXPECT_DOUBLE_EQ(controller->calulateAverageTransferSpeed(), 2048);
    // 10 MiB in 100 s leaves 90 MiB for 900 s.
    EXPECT_EQ(shown().estimatedTime, "00:15:00");
}

TEST_F(EngineOutput, ElapsedTimeIsTheSumOfTheTimersTicks) {
    QTimer timer;
    // The timer is never started. Only its interval is read, and each call adds it to the elapsed
    // time: 3598 and twice 1 second make 3600.
    timer.setInterval(1000);
    controller->timeElapsedSeconds = 3598;
    controller->updateBackupRestoreScreenTime(&timer);
    controller->updateBackupRestoreScreenTime(&timer);
    EXPECT_EQ(controller->timeElapsedSeconds, 3600);
    EXPECT_EQ(shown().elapsedTime, "01:00:00");
}

// Two records of an engine in turn share the one current-file line; an engine that does not
// run or whose retry is still shown gives its turn away.
// Output chunks come faster than a window needs them: those of one turn of the event loop cost one
// render, made once the turn is over, of the state the last of them left.
TEST_F(EngineOutput, TheChunksOfOneTurnAreRenderedOnceWithTheStateTheLastLeft) {
    controller->mTotalSize = 4000;
    // Delivers what the set-up has left waiting, so that a late render is not counted with those
    // of this turn.
    QCoreApplication::sendPostedEvents();
    const int before = windows->progress.renders;
    // Three chunks without a return to the event loop are one turn. The totals replace each other,
    // so the last one's 3000 of 4000 bytes give 75 percent.
    for (const auto& [name, done] : {std::pair{"a.bin", 1000}, {"b.bin", 2000}, {"c.bin", 3000}})
        controller->updateProgress(chunk({{QString("home/ann/") + name, "FULL", 50, 10, 5, done, 0}}), two());
    EXPECT_EQ(windows->progress.renders, before) << "nothing is rendered inside the turn";

    EXPECT_EQ(shown().progressText, "75.00%");
    EXPECT_EQ(shown().engineOne.name, "c.bin");
    EXPECT_EQ(shown().progressText, state().progressText);
    // One render serves all the reads above, because shown() makes no new one when nothing has
    // changed.
    EXPECT_EQ(windows->progress.renders, before + 1);
}

// Each engine has the line for two shown records: 1a and 1b, then 2b and 2c, then 1d. A record out
// of turn is not shown and does not use up the turn, which is why 1b still appears after 2a.
TEST_F(EngineOutput, TheEnginesTakeTurnsOnTheCurrentFileLine) {
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleep.isEmpty());
    // Real child processes are needed, because an engine that does not run loses its turn and the
    // order below would come out differently.
    for (NorvaneProcessLib* engine : {one(), two()}) {
        engine->setArguments({sleep, "60"});
        engine->startProcess();
        ASSERT_TRUE(engine->isRunning());
    }
    const auto show = [&](NorvaneProcessLib* engine, const QString& name) {
        // The records stand at 50 percent, so no file finishes and no list is needed.
        controller->updateProgress(chunk({{"home/ann/" + name, "INCREMENTAL", 50, 10, 5}}), engine);
        return shown().engineOne.name;
    };
    EXPECT_EQ(show(one(), "1a"), "1a");
    EXPECT_EQ(show(two(), "2a"), "1a");
    EXPECT_EQ(show(one(), "1b"), "1b");
    EXPECT_EQ(show(one(), "1c"), "1b");
    EXPECT_EQ(show(two(), "2b"), "2b");
    EXPECT_EQ(show(two(), "2c"), "2c");
    EXPECT_EQ(show(two(), "2d"), "2c");
    EXPECT_EQ(show(one(), "1d"), "1d");
    EXPECT_EQ(shown().engineOne.mode, "[Incremental Backup]");
    // Engine one's retry still shows: engine two's records take the line at once.
    state().engineOneRetry = "Retrying...";
    // At 0 it would be engine one's turn, so engine two can get the line only because the turn is
    // given away.
    controller->mSwapCount = 0;
    EXPECT_EQ(show(two(), "2e"), "2e");
    one()->stopProcess();
    // Waits for the child's end, so that engine one no longer counts as running when its next
    // record comes.
    one()->waitUntilExit();
    controller->mSwapCount = 0;
    // Engine one's turn passes to engine two even though the record is its own, so the old name
    // stays until 2f arrives.
    EXPECT_EQ(show(one(), "1e"), "2e");
    EXPECT_EQ(show(two(), "2f"), "2f");
}

// A daemon started without a screen has no window; what its window would show still decides
// which engine's record takes the current-file line.
TEST_F(EngineOutput, WithoutAWindowAnEngineWhoseRetryIsShownStillGivesItsTurnAway) {
    controller->setWindows(nullptr);
    // The controller has let go of the old windows, so the pointer kept by the fixture must not be
    // used any more.
    windows = nullptr;
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleep.isEmpty());
    for (NorvaneProcessLib* engine : {one(), two()}) {
        engine->setArguments({sleep, "60"});
        engine->startProcess();
        ASSERT_TRUE(engine->isRunning());
    }
    // The retry text is put into the controller's own state, as there is no window that could hold
    // it.
    state().showEngineOneRetry();
    controller->updateProgress(chunk({{"home/ann/2a", "INCREMENTAL", 50, 10, 5}}), two());
    EXPECT_EQ(state().engineOne.name, "2a");
    // Engine one's two places are skipped, which brings the count to 2, and the record shown for
    // engine two makes it 3.
    EXPECT_EQ(controller->mSwapCount, 3u);
}

TEST_F(EngineOutput, RecordsOfAnEngineEndItsRetryAndInSyncRecordsShowOnlyNowAndThen) {
    listFor(two(), {"/home/ann/x"});
    QStringList listOfOne{"/home/ann/y"};
    // The numbers begin at 3 because x and y are the first two in-sync files. Each name thus
    // carries the count the run has reached with it.
    for (int i = 3; i <= 200; ++i)
        listOfOne << QString("/home/ann/s%1").arg(i);
    listFor(one(), listOfOne);
    controller->mRun.mEngineOneRetryFlag = controller->mRun.mEngineTwoRetryFlag = true;
    state().engineOneRetry = "waiting";
    // Engine two's record ends only its own retry. Engine one's flag and text stay until engine
    // one reports.
    controller->updateProgress(chunk({{"home/ann/x", "FILE IN SYNC", 100, 10, 0}}), two());
    EXPECT_FALSE(controller->mRun.mEngineTwoRetryFlag);
    EXPECT_TRUE(controller->mRun.mEngineOneRetryFlag);
    EXPECT_EQ(shown().engineOneRetry, "waiting");
    controller->updateProgress(chunk({{"home/ann/y", "FILE IN SYNC", 100, 10, 0}}), one());
    EXPECT_FALSE(controller->mRun.mEngineOneRetryFlag);
    EXPECT_TRUE(shown().engineOneRetry.isEmpty());

    state().engineTwo.name = "two";
    QList<Line> inSync;
    for (int i = 3; i <= 200; ++i)
        inSync.append({QString("home/ann/s%1").arg(i), "FILE IN SYNC", 100, 10, 0});
    // These 197 records are s3 to s199 and bring the count to 199. None of them may put s199 on
    // the line.
    controller->updateProgress(chunk(inSync.mid(0, 197)), one());
    EXPECT_EQ(controller->mSyncFilesCountTheFly, 199);
    EXPECT_NE(shown().engineOne.name, "s199");
    controller->updateProgress(chunk(inSync.mid(197)), one());
    // The 200th in-sync file is the one shown, with its full path as the tip.
    EXPECT_EQ(shown().engineOne.name, "s200");
    EXPECT_EQ(shown().engineOne.tip, "/home/ann/s200");
    EXPECT_EQ(shown().engineOne.mode, "[Sync File]");
    EXPECT_TRUE(shown().engineTwo.name.isEmpty());
    EXPECT_EQ(controller->mRun.mSuccessCount, 0);
}

// The cut-off is a time of day: reached from 30 seconds before it until its minute ends.
TEST_F(EngineOutput, TheCutoffTimeOfDayStopsTheRunWithinItsMinute) {
    const QString preferences =
        controller->pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile);
    // The date lies months before the clock's date below, so the cut-off can be reached only if
    // the time of day alone is compared.
    const QDateTime cutOff(QDate(2025, 12, 1), QTime(17, 30, 50));
    struct Case {
        QTime now;
        bool enabled;
        bool reached;
    };
    // The cut-off at 17:30:50 opens at 17:30:20 and closes with 17:30:59. One second before the
    // start, a time in the next minute and the right minute of another hour must all fail.
    const Case cases[] = {
        {QTime(17, 30, 20), true, true}, {QTime(17, 30, 59), true, true},  {QTime(17, 30, 19), true, false},
        {QTime(17, 31, 5), true, false}, {QTime(16, 30, 50), true, false}, {QTime(17, 30, 50), false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.now.toString().toStdString() + (test.enabled ? " on" : " off"));
        // The setting is written anew for each case, and mEnableCutoffFlag has to follow it.
        ASSERT_TRUE(PropertyList::write(preferences,
                                        QVariantMap{{"ann", QVariantMap{{"EnableCutoffTimeKey", test.enabled},
                                                                        {"CutoffTimeKey", cutOff}}}}));
        Clock::setFixedNow(QDateTime(QDate(2026, 6, 15), test.now));
        controller->mISScheduleBackup = controller->mIsBackupRunning = true;
        controller->mIsCutoffBackup = false;
        // Even text without a single record leads to the check, so an engine that prints no
        // progress does not put the cut-off off.
        controller->updateProgress("", one());
        EXPECT_EQ(controller->mIsCutoffBackup, test.reached);
        EXPECT_EQ(controller->mEnableCutoffFlag, test.enabled);
    }
}

TEST_F(EngineOutput, RunTotalsGiveTheOutcomeClassAndTheSizeOfEachEnginesList) {
    struct StatusCase {
        int failures;
        int successes;
        int status;
    };
    // One failure among 20 files is 5 percent and still gives 1, while one among 19 is about 5.3
    // percent and gives 2. A run without files or without failures gives 0.
    for (const StatusCase& test : {StatusCase{0, 0, 0}, StatusCase{0, 50, 0}, StatusCase{1, 19, 1},
                                   StatusCase{1, 18, 2}, StatusCase{3, 0, 2}}) {
        controller->mRun.mFailureCount = test.failures;
        controller->mRun.mSuccessCount = test.successes;
        EXPECT_EQ(controller->FindOperationStatus(), test.status) << test.failures << "/" << test.successes;
    }
    const QString sizeFileA = controller->pathForApplicationFile(43);
    const QString sizeFileB = controller->pathForApplicationFile(44);
    QDir().mkpath(QFileInfo(sizeFileA).path());
    // No size file has been written yet, which has to read as 0 like the empty text below.
    EXPECT_EQ(controller->getBackupsetSize(one()), 0.0);
    // The file holds bytes and the answer is in megabytes: 3145728 divided by 1048576 is 3.
    for (const auto& [text, megabytes] :
         {std::pair{"", 0.0}, std::pair{"0", 0.0}, std::pair{"3145728", 3.0}}) {
        ASSERT_TRUE(tessaryExtension::saveToFile(text, sizeFileA));
        EXPECT_EQ(controller->getBackupsetSize(one()), megabytes) << text;
    }
    // Engine two reads a size file of its own, and 524288 bytes are half a megabyte.
    ASSERT_TRUE(tessaryExtension::saveToFile("524288", sizeFileB));
    EXPECT_EQ(controller->getBackupsetSize(two()), 0.5);
}

TEST_F(EngineOutput, EstimatedTimeRangeAllowsAnHourForAnySizeAndMoreHoursForMoreGigabytes) {
    constexpr double GiB = 1073741824.0;
    struct Case {
        double size;
        double hours;
        bool fits;
    };
    // Up to one hour fits any size. Beyond that, the size must reach the number of gigabytes: one
    // byte short of 1 GiB fails at 2 hours, where a full GiB fits. 4 GiB fit at 5.5 hours but not
    // at 5.6, and past 12.5 hours even 100 GiB fail.
    const Case cases[] = {{0, 0.2, true},          {0, 1.0, true},        {100 * GiB, 1.4, false},
                          {GiB - 1, 2.0, false},   {GiB, 2.0, true},      {GiB, 1.6, true},
                          {4 * GiB, 5.5, true},    {4 * GiB, 5.6, false}, {11 * GiB, 12.5, true},
                          {100 * GiB, 12.6, false}};
    for (const Case& test : cases)
        EXPECT_EQ(NorvaneDaemonController::checkEstimatedTimeRange(test.size, test.hours), test.fits)
            << test.size / GiB << " GiB in " << test.hours << " h";
}

TEST_F(EngineOutput, JobInProgressWhileABackupRunsOrARestoreIsFlagged) {
    EXPECT_FALSE(controller->isJobsInProgress());
    controller->mIsBackupRunning = true;
    EXPECT_TRUE(controller->isJobsInProgress());
    // The backup flag is cleared first, so the last answer rests on the restore flag alone.
    controller->mIsBackupRunning = false;
    controller->isRestore = true;
    EXPECT_TRUE(controller->isJobsInProgress());
}

// --- The engines' journals of backed-up files ---

QVariantMap fileRecord(const QString& path, qint64 size) {
    // The path is the full one with its leading slash, unlike the name in the tool's records.
    return {{"LDBFilePath", path}, {"LDBFileSize", size}};
}

// Every thousand records of an engine are a journal of their own, written by the worker; the
// flush writes what is left, and the next record starts the next run's writer.
TEST_F(EngineOutput, JournalsTakeBatchesOfAThousandAndTheFlushWritesTheRest) {
    // The files have to exist, since a record of a missing file gets no journal row and the sizes
    // below would not come out.
    QStringList files;
    for (int i = 0; i < 1002; ++i)
        files << makeFile(QString("home/ann/file%1.txt").arg(i));
    // One record short of a batch, so that the next one alone must set off the writing.
    for (int i = 0; i < 999; ++i)
        controller->insertRecordForEngine(fileRecord(files.at(i), i), one(), false);
    EXPECT_TRUE(journals(".ibt").isEmpty() && journals(".ibt.progress").isEmpty()) << "nothing written yet";
    controller->insertRecordForEngine(fileRecord(files.at(999), 999), one(), false);
    // The worker writes the batch in the background, so the test waits for it before looking into
    // the folder.
    ASSERT_TRUE(EventWait::until([&] { return controller->mJournalWriter->isWritten(); }, 60000));
    ASSERT_EQ(journals(".ibt").size(), 1);
    EXPECT_EQ(journalRows(journals(".ibt").first()).size(), 1000);

    controller->insertRecordForEngine(fileRecord(files.at(1000), 1), two(), false);
    // The flush is asked for with engine one but must also write the single record that engine two
    // has queued.
    controller->insertRecordForEngine(std::nullopt, one(), true);
    EXPECT_TRUE(journals(".ibt.progress").isEmpty());
    const QStringList complete = journals(".ibt");
    ASSERT_EQ(complete.size(), 2);
    QList<int> sizes;
    for (const QString& journal : complete)
        sizes << journalRows(journal).size();
    // The journals come sorted by name, which need not be the order of their sizes, so the sizes
    // are sorted before they are compared.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{1, 1000}));

    // A flush with nothing queued makes no journal; the next record waits for the next flush.
    controller->insertRecordForEngine(std::nullopt, two(), true);
    EXPECT_EQ(journals(".ibt").size(), 2);
    controller->insertRecordForEngine(fileRecord(files.at(1001), 5), two(), false);
    EXPECT_EQ(journals(".ibt").size(), 2);
    controller->insertRecordForEngine(std::nullopt, two(), true);
    EXPECT_EQ(journals(".ibt").size(), 3);
}

TEST_F(EngineOutput, AJournalRowHoldsTheDatabasePathTheFileDateAndTheRunsStart) {
    // The apostrophe would end a quoted SQL text, and the percent sign and the underscore are
    // wildcards in SQL. The name must reach its row unchanged.
    const QString quoted = makeFile("home/ann/Bob's 50%_file.txt");
    const QString folder = root.path("home/ann/folder");
    QDir().mkpath(folder);
    const QString details = NorvaneDaemonController::fillTemplate(
        controller->pathForApplicationFile(NorvaneDaemonController::kLDBDetailsFilePath), {"ann"});
    QDir().mkpath(QFileInfo(details).path());
    // This stored time of the run's start is what the BKSET_LMD column must show for every row.
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"BKPTimestamp", "2026-03-04 10:00:00 +0000"}}));
    ASSERT_TRUE(PropertyList::write(
        controller->pathForApplicationFile(NorvaneDaemonController::kMultiplePCStateFilePath),
        QVariantMap{{"ann", QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                        {"MultipleMacFolderName", "DESK_MAC"}}}}));
    // With the entry above, this folder name goes in front of each path, so that machines sharing
    // an account keep their files apart.
    controller->mFolderNameForMultiplePCBackup = "DESK_MAC";
    const QDateTime modified(QDate(2024, 2, 29), QTime(23, 59, 58));
    {
        // The block closes the file before the record is queued, so that the time set here is
        // final when the row is made.
        QFile file(quoted);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    controller->insertRecordForEngine(fileRecord(quoted, 4), one(), false);
    controller->insertRecordForEngine(fileRecord(folder, 0), one(), false);
    // This file never existed. Its record is dropped without a row, and the three records give two
    // rows.
    controller->insertRecordForEngine(fileRecord(root.path("home/ann/vanished.txt"), 9), one(), false);
    controller->insertRecordForEngine(std::nullopt, one(), true);
    QList<QStringList> rows;
    for (const QString& journal : journals(".ibt"))
        rows += journalRows(journal);
    ASSERT_EQ(rows.size(), 2);
    // The machine's folder stands directly before the converted path, and the extra backslash in
    // front is added in the checks.
    const QString base = "\\DESK_MAC" + QString(root.path("home/ann/")).replace('/', '\\');
    // The size is the one the record gave, and the type is 0 for a file and 1 for a folder. The
    // capital B sorts before the small f, so the file's row comes first.
    EXPECT_EQ(rows.at(0), (QStringList{"\\" + base + "Bob's 50%_file.txt", "2024-02-29 23:59:58 +0000", "4",
                                       "NA", "NA", "0", "INSERT", "2026-03-04 10:00:00 +0000", "NA"}));
    EXPECT_EQ(rows.at(1).at(0), "\\" + base + "folder");
    EXPECT_EQ(rows.at(1).at(5), "1");
}

} // namespace
