/*
 * Steers running transfers from outside and checks how the tool reacts: control files are
 * rewritten, the source is cut or the process is killed while data is on its way. SlowTransfer
 * sets up a world with a rate-limited account, one large source file, its list and the control
 * file paths, and start() launches the classic or the Orka tool on them. Where a test acts in the
 * middle of a transfer, it first waits until bytes show in the account's storage; acting earlier
 * would prove nothing about moving data. The results are then read from the exit code, the output,
 * the stored bytes and /proc.
 */
#include "ProgressLines.h"
#include "StandinWorld.h"
#include "TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Goes both into the account and into the tool's environment, so the two agree whatever the text
// is.
const QString password = "control pass";

// A transfer that takes seconds: a few MB over an account whose simulated link carries
// 512 KiB/s.
struct SlowTransfer {
    // Declared first because the constructor body builds the other members from it. The tests
    // declare their process after the SlowTransfer, so the process is destroyed before this world
    // is.
    StandinWorld world;
    bool orka = false;
    QString user;
    QString source;
    QString list;
    QString cancelFile;
    QString throttleFile;
    QByteArray contents;

    // The size sets how long a transfer lasts at 512 KiB/s: 4 MiB takes about 8 s, 2 MiB about 4 s
    // and 1 MiB about 2 s. A test needs a size that outlasts what it does in the middle.
    SlowTransfer(bool orkaVariant, qint64 size) : orka(orkaVariant), user(orkaVariant ? "olga" : "alice") {
        QVariantMap account = orka ? world.orkaAccount(password) : world.classicAccount(password);
        // The rate has to be in the map before putAccount receives it; without it the transfer
        // could be over before a test gets to act.
        account.insert("linkRateKBps", 512);
        world.putAccount(user, account);
        // Random bytes hardly compress, so the classic command line's --compress cannot shorten
        // the transfer. The copy kept here is what the stored file is compared with later.
        contents = randomBytes(size);
        source = world.makeFile("home/alice/large file.bin", contents);
        list = world.writeList("run/source.txt", {source});
        cancelFile = world.path("run/cancel.txt");
        throttleFile = world.path("run/throttle.txt");
        // The transfers start with "1" in the cancel file, and a test ends one by overwriting it
        // with "3". The throttle file is only named here; it comes into being when a test writes
        // it.
        writeText(cancelFile, "1");
    }

    // Launches the tool and returns at once; the caller owns the process and must wait for it or
    // end it. The two variants take different options, port and password variable, but the same
    // list, cancel file and throttle file, so one test body can steer both.
    std::unique_ptr<QProcess> start() const {
        const QString target = user + "@127.0.0.1::tessary/";
        if (orka) {
            return world.start("ExecuterPathOrka",
                               {"--relative", "--add-progress", "--xml-output", "--timeout=900",
                                "--errlog-from=" + world.path("run/errors.txt"),
                                "--temp=" + world.path("run"), "--port=443", "--bw-file=" + throttleFile,
                                "--proxy=", "--chk-cancel=" + cancelFile, "--files-from=" + list, "/",
                                target},
                               {{"ORKA_PASSWORD", password}});
        }
        return world.start("ExecuterPath",
                           {"--compress", "-v", "-t", "--inplace", "--bwlimit=32765", "--relative",
                            "--timeout=900", "--port=" + world.port(),
                            "--errlog-from=" + world.path("run/errors.txt"), "--progress",
                            "--block-size=30720", "--files-from=" + list, "--chk-cancel=" + cancelFile,
                            "--bw-file=" + throttleFile, "/", target},
                           {{"RSYNC_PASSWORD", password}});
    }

    // Counts what lies under the user's data folder, whatever its name, so a half-arrived file
    // shows as movement. A file put there by a test counts as well.
    qint64 storedBytes() const { return bytesUnder(world.storage() + "/data/" + user); }

    // Waits until data has started to arrive; false when it does not within 10 s.
    bool waitForMovement(QProcess& process) const {
        // The wait also ends when the process stops, so a tool that fails at its start does not
        // cost the whole ten seconds. The state is then checked again: a tool that has already
        // ended gives false even if it stored bytes, because nothing is left to steer.
        return QTest::qWaitFor([&] { return process.state() != QProcess::Running || storedBytes() > 0; },
                               TestTime::scaled(10000)) &&
               process.state() == QProcess::Running;
    }
};

// The arguments come back separated by zero bytes. The result is empty when the process is gone,
// so a caller looking for the absence of a text must check for emptiness first.
QByteArray commandLineOf(qint64 pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Entries of the form NAME=value, separated by zero bytes; empty when the process is gone or its
// environment may not be read.
QByteArray environmentOf(qint64 pid) {
    QFile file(QString("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds direct children by going through all processes and comparing their parent id. It is a
// snapshot: children started later and grandchildren are not in it.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 candidate = entry.toLongLong(&isNumber);
        // /proc also holds folders that are no processes, such as "sys"; only numeric names are
        // process ids.
        if (!isNumber)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        // A process can end between the listing and this open; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // split starts after the last ')'. From "812 (a b) S 640 ..." the rest is "S 640 ...",
        // which puts the state in field 0 and the parent id, 640, in field 1.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children << candidate;
    }
    return children;
}

} // namespace

// The parameter goes straight to SlowTransfer: false runs the classic tool, true the Orka tool.
class TransferControl : public ::testing::TestWithParam<bool> {};

TEST_P(TransferControl, CancelEndsALargeTransferWithinASecond) {
    SlowTransfer transfer(GetParam(), 4 * 1024 * 1024);
    ASSERT_TRUE(transfer.world.started());
    std::unique_ptr<QProcess> process = transfer.start();
    ASSERT_TRUE(transfer.waitForMovement(*process));
    // Taken before the cancel, because a child that outlives its parent gets a new parent and
    // could no longer be found through this process id. If the tool has no child the list is empty
    // and the loop below has nothing to check.
    const QList<qint64> children = childrenOf(process->processId());

    QElapsedTimer clock;
    // Started before the write, so the time covers the tool's noticing the new value as well as
    // its ending. The 5 s below only bound the wait; the limit under test is the 1000 ms.
    clock.start();
    writeText(transfer.cancelFile, "3");
    ASSERT_TRUE(process->waitForFinished(5000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(process->exitCode(), 20);
    EXPECT_TRUE(process->readAllStandardError().contains("received SIGINT, SIGTERM, or SIGHUP (code 20)"));
    for (const qint64 child : children)
        EXPECT_FALSE(StandinWorld::processRuns(child)) << "child " << child << " still runs";
    // Shows that the cancel cut the transfer: at about 8 s for the whole file, a tool that ended
    // within a second of the first bytes cannot have stored it all.
    EXPECT_LT(transfer.storedBytes(), transfer.contents.size());
}

// "-1" holds all movement (rsync is stopped, the Orka copy waits) until the value changes;
// then the transfer goes on and completes.
TEST_P(TransferControl, PauseHoldsAllMovementUntilTheValueChanges) {
    SlowTransfer transfer(GetParam(), 2 * 1024 * 1024);
    ASSERT_TRUE(transfer.world.started());
    std::unique_ptr<QProcess> process = transfer.start();
    ASSERT_TRUE(transfer.waitForMovement(*process));

    writeText(transfer.throttleFile, "-1");
    // Gives the tool time to see the new value and lets bytes already under way land, so that the
    // amount read next is the resting one.
    QThread::msleep(600);
    const qint64 held = transfer.storedBytes();
    // At 512 KiB/s an unpaused transfer would move about 1.5 MiB in these 3 s, so an unchanged
    // amount means a real stop.
    QThread::msleep(3000);
    EXPECT_EQ(transfer.storedBytes(), held);
    // Rules out the other reason for an unchanged amount, a file that had already arrived whole.
    EXPECT_LT(held, transfer.contents.size());
    EXPECT_EQ(process->state(), QProcess::Running);

    writeText(transfer.throttleFile, "100");
    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    // The message of the check above is built only when that check fails, so standard error is
    // still unread here when the exit code was 0.
    EXPECT_TRUE(process->readAllStandardError().isEmpty());
    // The account keeps a file under its full path without the leading slash, which mid(1)
    // removes. Comparing the contents shows that the pause neither lost nor repeated bytes.
    EXPECT_EQ(fileContents(transfer.world.stored(transfer.user, transfer.source.mid(1))), transfer.contents);
}

// A file that takes seconds is reported under way (per below 100) before its completed record,
// so the progress window moves while it travels.
TEST_P(TransferControl, AFileThatTakesSecondsIsReportedUnderWay) {
    // About 2 s of travel, long enough for a record before the last one; neither control value is
    // changed here.
    SlowTransfer transfer(GetParam(), 1024 * 1024);
    ASSERT_TRUE(transfer.world.started());
    std::unique_ptr<QProcess> process = transfer.start();
    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    ProgressLines lines = ProgressLines::read(process->readAllStandardOutput(), transfer.orka);
    EXPECT_TRUE(lines.faults.isEmpty()) << lines.faults.join("\n").toStdString();
    // Holds the percentages of this one file in the order they were printed, so the first and last
    // entries tell how its reporting began and ended.
    QList<int> percents;
    for (const ProgressLines::Record& record : lines.records)
        if (record.name() == transfer.source.mid(1))
            percents << record.percent();
    // Two records are the least that can show both progress and completion. The check must be
    // fatal, since first() and last() may not be called on an empty list.
    ASSERT_GE(percents.size(), 2);
    EXPECT_LT(percents.first(), 100);
    EXPECT_EQ(percents.last(), 100);
}

// Runs the parameterised tests once for each tool and names them by it, so a failure reads
// "/Classic" or "/Orka" instead of "/0" or "/1".
INSTANTIATE_TEST_SUITE_P(BothVariants, TransferControl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Orka" : "Classic";
                         });

// An Orka source cut short while it is read is no whole file: the upload reports it failed, never
// as completed, and stores nothing of it: no temporary stays, and a file stored before keeps its
// bytes.
TEST(TransferSourceCutShort, TheFileIsReportedFailedAndNothingOfItStored) {
    for (const bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "replacing a stored file" : "a new file");
        // Built anew in each round, so the second round cannot meet a temporary or a stored file
        // left by the first.
        SlowTransfer transfer(true, 2 * 1024 * 1024);
        ASSERT_TRUE(transfer.world.started());
        const QString userFolder = transfer.world.storage() + "/data/" + transfer.user;
        const QString stored = transfer.world.stored(transfer.user, transfer.source.mid(1));
        const QByteArray before = "the bytes stored before";
        if (storedBefore) {
            // No transfer has run yet, so the folders for the stored file have to be made before
            // it can be written.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
            writeText(stored, before);
        }
        // Counts only the upload's temporaries. storedBytes(), and with it waitForMovement(),
        // would not do here: in the replacing round the old file already makes the amount greater
        // than zero before anything is sent.
        const auto temporaryBytes = [&] {
            qint64 bytes = 0;
            for (const QString& file : filesUnder(userFolder))
                if (QFileInfo(file).fileName().startsWith(".nvtmp-"))
                    bytes += QFileInfo(userFolder + "/" + file).size();
            return bytes;
        };
        std::unique_ptr<QProcess> process = transfer.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return temporaryBytes() > 0; }, TestTime::scaled(10000)));

        // The order matters: hold the copy, make sure it is unfinished, shorten the source, then
        // let it go on. Without the hold the copy could reach the end of the file before the cut,
        // and the test would see an ordinary upload.
        writeText(transfer.throttleFile, "-1");
        QThread::msleep(600);
        ASSERT_LT(temporaryBytes(), transfer.contents.size()) << "the copy was held in the middle";
        ASSERT_TRUE(QFile::resize(transfer.source, 1024));
        writeText(transfer.throttleFile, "100");
        ASSERT_TRUE(process->waitForFinished(30000));

        const QByteArray errors = process->readAllStandardError();
        EXPECT_EQ(process->exitCode(), 23) << errors.toStdString();
        // The failure must name the source by its full local path; the reason after the colon is
        // left open.
        EXPECT_TRUE(errors.contains("IOERROR [" + transfer.source.toUtf8() + "], : "))
            << errors.toStdString();
        const ProgressLines lines = ProgressLines::read(process->readAllStandardOutput(), true);
        // Records from before the cut are allowed as long as they stay below 100, which is what a
        // completed file carries.
        for (const ProgressLines::Record& record : lines.records)
            EXPECT_LT(record.percent(), 100) << "reported completed: " << record.name().toStdString();
        EXPECT_EQ(temporaryBytes(), 0);
        if (storedBefore)
            EXPECT_EQ(fileContents(stored), before);
        else
            EXPECT_FALSE(QFileInfo::exists(stored));
    }
}

// The password reaches rsync only through its environment: neither the tool's command line
// nor its rsync child's holds it.
TEST(TransferSecrets, PasswordIsOnNoCommandLine) {
    SlowTransfer transfer(false, 2 * 1024 * 1024);
    ASSERT_TRUE(transfer.world.started());
    std::unique_ptr<QProcess> process = transfer.start();
    // The rsync child has to be alive while /proc is read, so the test looks only once data is
    // moving.
    ASSERT_TRUE(transfer.waitForMovement(*process));

    const QList<qint64> children = childrenOf(process->processId());
    // Exactly one child makes first() unambiguous; the link to its program file then confirms that
    // it is rsync and not some helper.
    ASSERT_EQ(children.size(), 1);
    const qint64 rsync = children.first();
    EXPECT_TRUE(QFile::symLinkTarget(QString("/proc/%1/exe").arg(rsync)).endsWith("/rsync"));
    for (const qint64 pid : {process->processId(), rsync}) {
        const QByteArray commandLine = commandLineOf(pid);
        // An empty command line would pass the next check without proving anything, so it is ruled
        // out first.
        EXPECT_FALSE(commandLine.isEmpty());
        EXPECT_FALSE(commandLine.contains(password.toUtf8())) << commandLine.toStdString();
    }
    // The counterpart of the checks above: the password did reach rsync. Splitting at the zero
    // bytes compares whole entries, so a longer value that merely begins with the password would
    // not match.
    EXPECT_TRUE(environmentOf(rsync).split('\0').contains("RSYNC_PASSWORD=" + password.toUtf8()));

    writeText(transfer.cancelFile, "3");
    ASSERT_TRUE(process->waitForFinished(5000));
}

// The daemon stops its classic engines with signal 9, which the tool cannot catch: its rsync
// child must still end instead of going on alone.
TEST(TransferChildren, KilledToolLeavesNoTransferBehind) {
    SlowTransfer transfer(false, 2 * 1024 * 1024);
    ASSERT_TRUE(transfer.world.started());
    std::unique_ptr<QProcess> process = transfer.start();
    ASSERT_TRUE(transfer.waitForMovement(*process));
    // Read before the kill; afterwards the child has a new parent and its id could not be learnt
    // this way.
    const QList<qint64> children = childrenOf(process->processId());
    ASSERT_EQ(children.size(), 1);

    process->kill();
    ASSERT_TRUE(process->waitForFinished(5000));
    // The child is not a QProcess of this test, so its end can only be polled for. It ends some
    // time after the tool does, hence the grace of 2 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !StandinWorld::processRuns(children.first()); },
                                TestTime::scaled(2000)));
}

// While a backup uploads to an Orka account the service refuses to delete, move back or rename its
// items, each with its own text (the move back's also in its error file); the refusal ends with
// the upload, however the upload ends.
TEST(TransferUploadInProgress, ChangesOfTheAccountWaitForItsBackup) {
    SlowTransfer transfer(true, 4 * 1024 * 1024);
    ASSERT_TRUE(transfer.world.started());
    const QString list = transfer.world.writeList("run/items.txt", {"/kept.txt"});
    const QString backList = transfer.world.writeList("run/back.txt", {"/back.txt"});
    const QString errorFile = transfer.world.path("run/errorM.txt");
    const QString target = "olga@127.0.0.1::tessary/";
    const QMap<QString, QString> environment{{"ORKA_PASSWORD", password}};
    // The same changes run twice, first during the upload, where the refusal must appear, and then
    // after it, where it must not.
    struct Change {
        const char* label;
        QStringList arguments;
        QString refusal;
    };
    const Change changes[] = {
        {"delete",
         {"--delete-items", "--no-relative", "--xml-output", "--files-from=" + list, target},
         "Unable to perform the delete operation. Reason: Data upload is in progress for this account. "
         "Try later"},
        {"move back",
         {"--moveto-original", "--no-relative", "--xml-output", "--e=" + errorFile,
          "--files-from=" + backList, target},
         "Unable to perform the 'Move to original' operation. Reason: Data upload is in progress for this "
         "account. Try later"},
        {"rename",
         {"-v", "--rename", "--xml-output", "--old-path=/kept.txt", "--new-path=/renamed.txt",
          "olga@127.0.0.1::tessary"},
         "Data upload is in progress"},
    };

    std::unique_ptr<QProcess> upload = transfer.start();
    ASSERT_TRUE(transfer.waitForMovement(*upload));
    // Written only once the upload moves: kept.txt lies in the folder that storedBytes() counts,
    // so an earlier write would end the wait above before the upload had sent a byte.
    writeText(transfer.world.storage() + "/data/olga/kept.txt", "k");
    writeText(transfer.world.storage() + "/trash/olga/back.txt", "b");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        const StandinWorld::Result refused =
            transfer.world.run("ExecuterPathOrka", change.arguments, environment);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_TRUE(refused.errors.contains(change.refusal.toUtf8())) << refused.errors.toStdString();
    }
    // Of the three commands only the move back is given this file through its --e option, so the
    // text in it comes from that refusal.
    EXPECT_TRUE(fileContents(errorFile).contains("Data upload is in progress for this account"));
    EXPECT_TRUE(QFileInfo::exists(transfer.world.storage() + "/data/olga/kept.txt"));
    EXPECT_TRUE(QFileInfo::exists(transfer.world.storage() + "/trash/olga/back.txt"));

    // The kill leaves the upload no chance to tidy up after itself, so a mark that only an orderly
    // end removes would keep the account blocked below.
    upload->kill();
    ASSERT_TRUE(upload->waitForFinished(5000));
    // Only the absence of the refusal is checked, not the exit codes: the delete runs first on
    // /kept.txt, the item the rename names, so the rename may find nothing left.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        const StandinWorld::Result done =
            transfer.world.run("ExecuterPathOrka", change.arguments, environment);
        EXPECT_FALSE(done.errors.contains("Data upload is in progress")) << done.errors.toStdString();
    }
    // Shows that the move back was really carried out and did not merely end without the refusal.
    EXPECT_TRUE(QFileInfo::exists(transfer.world.storage() + "/data/olga/back.txt"));
}
