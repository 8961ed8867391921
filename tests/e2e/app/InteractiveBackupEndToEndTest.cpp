// The application's backup button, driven headless through its core against the stand-in world:
// the shared two-engine run with the application's profile and the account's engine kind sends
// the backup set, and a cancel stops it with everything it started.
#include "BackupSet.h"
#include "ClearKeyFile.h"
#include "ComputerName.h"
#include "DaemonPreferences.h"
#include "DaemonWorld.h"
#include "DistributedNotificationCenter.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FolderNameRule.h"
#include "InteractiveBackupFixture.h"
#include "InteractiveRunHost.h"
#include "LoggedInUserList.h"
#include "MultipleMacState.h"
#include "NorvaneforMacController.h"
#include "PrivateBus.h"
#include "RecordingWindows.h"
#include "RunReport.h"
#include "SchedulesArchive.h"
#include "SharedFileChecks.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

#include <sys/stat.h>

namespace {

using namespace InteractiveRuns;
using Start = NorvaneforMacController::BackupStart;
using Origin = NorvaneforMacController::BackupOrigin;

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stunnel4 processes of this world: the storage's own tunnel (its configuration under the
// storage folder) and the application's (elsewhere under the root).
struct Tunnels {
    QList<qint64> storage;
    QList<qint64> application;
};

Tunnels tunnelsOf(const StandinWorld& world) {
    const QByteArray root = QFile::encodeName(world.path(QString())) + "/";
    const QByteArray storage = QFile::encodeName(world.storage()) + "/";
    Tunnels found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || !StandinWorld::processRuns(pid) ||
            QFileInfo(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName() !=
                QLatin1String("stunnel4"))
            continue;
        const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
        for (const QByteArray& argument : arguments) {
            if (argument.startsWith(storage)) {
                found.storage << pid;
                break;
            }
            if (argument.startsWith(root)) {
                found.application << pid;
                break;
            }
        }
    }
    return found;
}

class EachAccount : public InteractiveBackup, public testing::WithParamInterface<Variant> {
protected:
    // The paths the run's journals beside the account's file-list database record, sorted.
    QStringList journaledPaths() const {
        const QDir folder(
            QDir::cleanPath(shell->pathForApplicationFile(NorvaneforMacController::kLDBFolder)));
        QStringList paths;
        for (const QString& name : folder.entryList({"*.ibt"}, QDir::Files)) {
            FMDatabase journal(folder.filePath(name));
            if (!journal.open())
                continue;
            std::unique_ptr<FMResultSet> rows = journal.executeQuery("SELECT FILEPATH FROM FILE_TABLE_TEMP");
            while (rows && rows->next())
                paths << rows->stringForColumnIndex(0);
        }
        paths.sort();
        return paths;
    }
    QStringList ldbPathsOf(const QStringList& files) const {
        QStringList paths;
        for (const QString& file : files)
            paths << shell->ldbBackupPath(file);
        paths.sort();
        return paths;
    }
};

// 1,900 files of every kind of name, nested, with empty folders at three depths and an empty
// file, three names no list can carry, a link and a pipe: all but those arrive byte for byte and
// every folder arrives; those are named in the session log with their counts. They are no failed
// files: the run completed, and its report and record carry the asterisk of a run that left
// something out. Each file sent has its line in the session log and its record in the file-list
// database's journals; each engine sends one list of 950, and the password shows nowhere another
// program of the user could read it.
TEST_P(EachAccount, TheBackupButtonSendsTheSetThroughBothEngines) {
    const Variant variant = GetParam();
    if (variant.tunnel && QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    logIn(variant);
    const QString set = world.path("home/alice/Set");
    QStringList files;
    for (const char* name : {"empty.bin", "with blanks .txt", "quote's \"double\".txt",
                             "brackets [x] {y} (z).txt", "non-ascii äöü ø 日本.txt"})
        files << world.makeFile(QString("home/alice/Set/odd/") + name,
                                name == QString("empty.bin") ? "" : name);
    for (int index = files.size(); index < 1900; ++index)
        files << world.makeFile(
            QString("home/alice/Set/deep/a%1/b%2/file %3.bin").arg(index % 7).arg(index % 13).arg(index),
            randomBytes(32 + index % 700));
    for (const char* empty : {"empty folder", "deep/a1/empty folder", "deep/a2/b3/empty/folder"})
        ASSERT_TRUE(QDir().mkpath(set + "/" + empty));
    const QStringList unlistable = {world.makeFile("home/alice/Set/odd/carriage\rreturn.txt", "r"),
                                    world.makeFile("home/alice/Set/odd/line\nfeed.txt", "n"),
                                    makeFileNamedByBytes(set + "/odd", "latin1-\xe9t\xe9.txt", "l")};
    const QString link = set + "/odd/a link";
    ASSERT_TRUE(QFile::link(files.first(), link));
    const QString pipe = set + "/odd/a pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const qsizetype completedReports =
        traceText().count("sendNotificationReports: Interactive backup completed successfully*.");

    TwoEngineRun* run = backUp({set});
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    bool bothTunnels = false;
    bool passwordInCommandLine = false;
    ASSERT_TRUE(waitFor(
        [&] {
            const Tunnels tunnels = tunnelsOf(world);
            bothTunnels = bothTunnels || (!tunnels.storage.isEmpty() && !tunnels.application.isEmpty());
            for (const qint64 pid : transferProcessesOf(world).tools)
                passwordInCommandLine =
                    passwordInCommandLine || procFile(pid, "cmdline").contains(kPassword.toUtf8());
            return finished.count() > 0;
        },
        240))
        << traceText().toStdString();

    const auto result = finished.at(0).at(0).value<TwoEngineRun::Result>();
    EXPECT_EQ(result.outcome, TwoEngineRun::Result::Outcome::Completed);
    EXPECT_EQ(result.filesListed, 1900);
    EXPECT_EQ(result.filesSent, 1900);
    EXPECT_EQ(run->listsWritten(), 2);
    // The login's own listing of the account is a tool run too, and so is the upload of the run's
    // record to the account's log folder; the engines' runs carry their lists.
    const QList<QStringList> toolRuns = engineRuns();
    ASSERT_EQ(toolRuns.size(), 2) << "each engine sends its one list";
    for (const QStringList& arguments : toolRuns) {
        if (variant.tunnel) {
            EXPECT_TRUE(arguments.contains("--port=" + TSLocalizedString("SSLPort")));
            EXPECT_EQ(arguments.constLast(), "alice@localhost::tessary/");
        }
        if (variant.orka) {
            EXPECT_EQ(arguments.filter("--pvt-key=").size(), variant.privateKey ? 1 : 0);
        }
    }
    EXPECT_EQ(bothTunnels, variant.tunnel);

    for (const QString& file : files)
        ASSERT_EQ(fileContents(stored(file)), fileContents(file)) << file.toStdString();
    QStringList expected;
    for (const QString& file : files)
        expected << file.mid(set.size() + 1);
    expected.sort();
    EXPECT_EQ(filesUnder(QFileInfo(stored(set + "/odd")).path()), expected) << "nothing else arrived";
    EXPECT_EQ(foldersUnder(QFileInfo(stored(set + "/odd")).path()), foldersUnder(set))
        << "every folder arrived, the empty ones at every depth too";
    QStringList skipped = shell->interactiveRun().mSkippedFiles;
    skipped.sort();
    QStringList expectedSkipped = unlistable;
    expectedSkipped.sort();
    EXPECT_EQ(skipped, expectedSkipped);

    const QString log = sessionText();
    EXPECT_EQ(log.count(" Backed up file: "), 1900);
    for (const QString& line :
         {QString("Number of files considered for backup: 1900  file(s)"),
          QString("Number of files backed up: 1900  file(s)"),
          QString("Number of symbolic links not backed up: 1  link(s)"),
          QString("Number of files not backed up for their names: 3  file(s)"), link,
          QString("Number of pipes, sockets and devices not backed up: 1  item(s)"), pipe})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    for (QString path : unlistable)
        EXPECT_TRUE(log.contains(path.replace('\n', "\\n").replace('\r', "\\r"))) << path.toStdString();
    EXPECT_EQ(log.count("Successfully completed backup"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("Number of files not transferred")) << log.toStdString();
    EXPECT_EQ(traceText().count("sendNotificationReports: Interactive backup completed successfully*.") -
                  completedReports,
              1);
    const QMap<QString, QString> record = uploadedRecord(60);
    EXPECT_EQ(record.value("status"), "Success*") << record.value("content").toStdString();
    EXPECT_FALSE(record.value("content").contains("not transferred"))
        << record.value("content").toStdString();
    EXPECT_EQ(journaledPaths(), ldbPathsOf(files)) << "one journal record per file sent";

    EXPECT_FALSE(passwordInCommandLine);
    EXPECT_FALSE(procFile(QCoreApplication::applicationPid(), "environ").contains(kPassword.toUtf8()));
    EXPECT_FALSE(traceText().contains(kPassword));
    EXPECT_FALSE(QFileInfo::exists(
        shell->pathForApplicationFile(NorvaneforMacController::kInteractiveBackupFolderPath) + "/tskey.txt"));
    EXPECT_TRUE(waitFor([&] { return tunnelsOf(world).application.isEmpty(); }, 30))
        << "the run's tunnel ends with it";
    EXPECT_FALSE(shell->isJobsInProgress());
}

const Variant kVariants[] = {
    {"Classic", false, false, false},
    {"ClassicThroughTheTunnel", false, true, false},
    {"OrkaWithAPrivateKey", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EachAccount, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

// A cancel while both engines send: both tools end at once, the run's tunnel and key file go with
// the run, and only what this program started is stopped: another "stunnel" of the same user
// goes on.
TEST_F(InteractiveBackup, ACancelStopsBothEnginesAndOnlyWhatTheRunStarted) {
    if (QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    const struct {
        Variant variant;
    } cases[] = {{{"classic through the tunnel", false, true, false}},
                 {{"orka with a private key", true, false, true}}};
    const QString sleeper = installSleeper(world.root(), "elsewhere/stunnel");
    TestChild unrelated(sleeper, {"stunnel", "600"});
    ASSERT_TRUE(unrelated.started());
    for (int index = 0; index < 1200; ++index)
        ASSERT_TRUE(writeRandomFile(
            world.path(QString("home/alice/Large/part %1/piece %2.bin").arg(index % 8).arg(index)),
            40 * 1024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant.name);
        logIn(c.variant, 256);
        TwoEngineRun* run = backUp({world.path("home/alice/Large")});
        ASSERT_NE(run, nullptr);
        QSignalSpy finished(run, &TwoEngineRun::finished);
        ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
            << traceText().toStdString();
        const QString keyFile =
            shell->pathForApplicationFile(NorvaneforMacController::kInteractiveBackupFolderPath) +
            "/tskey.txt";
        EXPECT_EQ(QFileInfo::exists(keyFile), c.variant.privateKey);
        // A tool that is just starting its rsync has a forked child that still runs the tool's
        // program for a moment: the two are compared until such a child has become rsync.
        QStringList recorded;
        QStringList running;
        const auto recordedAreRunning = [&] {
            recorded = QString::fromUtf8(bytesOf(shell->transferProcessesPath())).split('\n');
            running.clear();
            for (const qint64 pid : transferProcessesOf(world).tools)
                running << QString::number(pid);
            recorded.sort();
            running.sort();
            return recorded == running;
        };
        EXPECT_TRUE(waitFor(recordedAreRunning, 10))
            << "a program killed now leaves the next start their pids: recorded "
            << recorded.join(' ').toStdString() << ", running " << running.join(' ').toStdString();

        shell->CancelBackupProcess();
        EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 5));
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 30));
        EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
                  TwoEngineRun::Result::Outcome::Cancelled);
        EXPECT_TRUE(waitFor([&] { return tunnelsOf(world).application.isEmpty(); }, 30));
        EXPECT_FALSE(QFileInfo::exists(keyFile));
        EXPECT_TRUE(unrelated.isRunning());
        EXPECT_FALSE(shell->isJobsInProgress());
        dropShell();
    }
}

// What a run of a program killed mid-run leaves: its tools still sending, their pids in the
// record. The next backup stops them (and only them) before it starts its own engines, and
// completes.
TEST_F(InteractiveBackup, TheNextBackupStopsWhatAKilledRunLeftAndCompletes) {
    logIn({"classic", false, false, false}, 64);
    const QString list =
        world.writeList("killed/list.txt", {world.makeFile("home/alice/Old/big.bin", randomBytes(4 << 20))});
    std::unique_ptr<QProcess> leftOver[] = {
        world.start(
            "ExecuterPath",
            world.classicEngineArguments(world.path("killed/errA.txt"), list, "alice@127.0.0.1::tessary"),
            {{"RSYNC_PASSWORD", kPassword}}),
        world.start(
            "ExecuterPath",
            world.classicEngineArguments(world.path("killed/errB.txt"), list, "alice@127.0.0.1::tessary"),
            {{"RSYNC_PASSWORD", kPassword}})};
    for (const std::unique_ptr<QProcess>& process : leftOver)
        ASSERT_EQ(process->state(), QProcess::Running);
    writeBytes(shell->transferProcessesPath(),
               QString("%1\n%2").arg(leftOver[0]->processId()).arg(leftOver[1]->processId()).toUtf8());
    const QString sleeper = installSleeper(world.root(), "elsewhere/norvane-transfer-tool");
    TestChild unrelated(sleeper, {"norvane-transfer-tool", "600"});
    ASSERT_TRUE(unrelated.started());
    world.putAccount("alice", world.classicAccount(kPassword));
    const QString file = world.makeFile("home/alice/New/a.txt", "the next run's file");

    TwoEngineRun* run = backUp({world.path("home/alice/New")});
    ASSERT_NE(run, nullptr);
    for (const std::unique_ptr<QProcess>& process : leftOver)
        EXPECT_TRUE(waitFor([&process] { return process->state() == QProcess::NotRunning; }, 10));
    EXPECT_TRUE(unrelated.isRunning()) << "a process of the same name that this program never ran";
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();
    EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
              TwoEngineRun::Result::Outcome::Completed);
    EXPECT_EQ(fileContents(stored(file)), fileContents(file));
}

// A transfer that fails on a lost connection is retried after its wait, and the retry sends the
// set: the run then completes as any other, and its session log says it retried.
TEST_F(InteractiveBackup, ATransientFaultIsRetriedAndTheRunThenCompletes) {
    const struct {
        Variant variant;
        const char* fault;
    } cases[] = {
        {{"classic", false, false, false}, "rsync: failed to connect to 127.0.0.1: Connection refused (111)"},
        {{"orka", true, false, false}, "nvorka: failed to connect to 127.0.0.1: Connection refused (111)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant.name);
        logIn(c.variant);
        // The retry's 10 s, a hundredth of it here: what is tested is that it comes, not its length.
        shell->interactiveRunHost().setRunWaitScale(0.01);
        putFault(c.variant, {{"fault", c.fault}, {"faultCount", 1}});
        const QString file =
            world.makeFile(QString("home/alice/Retried %1/a.txt").arg(c.variant.name), randomBytes(5000));

        const qsizetype attemptsBefore = engineAttempts();

        const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({QFileInfo(file).path()}, 120);
        ASSERT_TRUE(result) << traceText().toStdString();
        EXPECT_EQ(result->outcome, TwoEngineRun::Result::Outcome::Completed);
        EXPECT_EQ(fileContents(stored(file)), fileContents(file));
        EXPECT_EQ(engineAttempts() - attemptsBefore, 2) << "the failed attempt and its retry";
        const QString session = sessionText();
        EXPECT_TRUE(session.contains("Retrying...")) << session.toStdString();
        EXPECT_TRUE(session.contains("Successfully completed backup")) << session.toStdString();
        EXPECT_EQ(shell->interactiveRun().mFailureCount, 0);
        EXPECT_FALSE(shell->isJobsInProgress());
        dropShell();
    }
}

// A file the tool could not send is not retried: it is counted as failed and named in the
// session log, the run has no success line, and its report says it failed.
TEST_F(InteractiveBackup, AFileThatFailsIsCountedNamedAndTheRunReportedFailed) {
    const QString file = world.makeFile("home/alice/Failing/x.txt", "x");
    const struct {
        Variant variant;
        QString fault;
    } cases[] = {
        {{"classic", false, false, false}, QString("SFERROR: \"%1\",\"Permission denied\"").arg(file)},
        {{"orka", true, false, false}, QString("IOERROR [%1], : Permission denied (13)").arg(file)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant.name);
        logIn(c.variant);
        putFault(c.variant, {{"fault", c.fault}});
        const qsizetype reportsBefore =
            traceText().count("sendNotificationReports: Interactive backup failed.");
        const qsizetype attemptsBefore = engineAttempts();

        const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({QFileInfo(file).path()}, 60);
        ASSERT_TRUE(result) << traceText().toStdString();
        EXPECT_EQ(result->outcome, TwoEngineRun::Result::Outcome::Completed);
        EXPECT_GE(shell->interactiveRun().mFailureCount, 1);
        EXPECT_EQ(engineAttempts() - attemptsBefore, 1) << "no retry";
        const QString session = sessionText();
        EXPECT_TRUE(session.contains(QRegularExpression("Error: \"?" + QRegularExpression::escape(file))))
            << session.toStdString();
        EXPECT_FALSE(session.contains("Successfully completed backup")) << session.toStdString();
        EXPECT_EQ(traceText().count("sendNotificationReports: Interactive backup failed.") - reportsBefore,
                  1);
        dropShell();
    }
}

// A tool that sends nothing and reports the file done with a record no transfer can have: a size
// below zero, 10^23 bytes sent, or 10 bytes of the 5 MB file after its own error for it. The run
// believes none of them: the file is failed and named, the run has no success line, its report
// says it failed, and nothing reached the account.
TEST_F(InteractiveBackup, AToolsImpossibleRecordLeavesItsFileFailed) {
    const QString file = world.path("home/alice/Lied/report.bin");
    ASSERT_TRUE(writeRandomFile(file, 5 << 20));
    const Variant variants[] = {{"classic", false, false, false}, {"orka", true, false, false}};
    for (const char* lie : {"negativeSize", "offsetBeyondSize", "recordAfterError"})
        for (const Variant& variant : variants) {
            SCOPED_TRACE(std::string(lie) + ", " + variant.name);
            logIn(variant);
            putFault(variant, {{"lie", lie}});
            const qsizetype failedReports =
                traceText().count("sendNotificationReports: Interactive backup failed.");

            const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({QFileInfo(file).path()}, 60);
            ASSERT_TRUE(result) << traceText().toStdString();
            EXPECT_EQ(result->filesSent, 0);
            const QString session = sessionText();
            EXPECT_TRUE(session.contains("Error: " + file)) << session.toStdString();
            EXPECT_TRUE(session.contains("Number of files not transferred: 1  file(s)"))
                << session.toStdString();
            EXPECT_FALSE(session.contains("Successfully completed backup")) << session.toStdString();
            EXPECT_EQ(
                traceText().count("sendNotificationReports: Interactive backup failed.") - failedReports, 1);
            EXPECT_FALSE(QFileInfo::exists(stored(file)));
            EXPECT_FALSE(shell->isJobsInProgress());
            dropShell();
        }
}

// A refused account is never retried: the run stops at once and its session log says why, once.
// A cancelled or expired account loses its jobs (another account's stay), any refused one its
// place in the logged-in list, and the end claims neither success nor the user's cancel.
TEST_F(InteractiveBackup, ARefusedAccountStopsTheRunWithItsMessage) {
    const Variant kinds[] = {{"classic", false, false, false}, {"orka", true, false, false}};
    const struct {
        const char* text;
        const char* message;
        bool jobsGo;
    } refusals[] = {
        {"@ERROR: account has been cancelled",
         "Unable to connect to the server.\nReason: account 'alice' has been canceled", true},
        {"@ERROR: account has been expired",
         "Unable to connect to the server.\nReason: account 'alice' has been expired", true},
        {"@ERROR: auth failed on module tessary: password mismatch",
         "Unable to login to account 'alice'.\nReason: password mismatch", false},
    };
    const auto job = [](const QString& storageUser, const QString& name) {
        NorvaneScheduleItem item;
        item.setUsername(storageUser);
        item.setDestination(name);
        return item;
    };
    const QString file = world.makeFile("home/alice/Refused/a.txt", "a");
    for (const Variant& kind : kinds)
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(std::string(kind.name) + ", " + refusal.text);
            logIn(kind);
            ASSERT_TRUE(SchedulesArchive::write(
                {job(shell->currentTessaryUserName(), "alice's job"), job("bob-s", "bob's job")}));
            const LoggedInUserList loggedIn(
                shell->writablePathForApplicationFile(NorvaneforMacController::kLoggedInUserNamesListPath));
            ASSERT_TRUE(loggedIn.add("bob"));
            ASSERT_TRUE(loggedIn.add("alice"));
            putFault(kind, {{"fault", refusal.text}});
            const qsizetype attemptsBefore = engineAttempts();
            const qsizetype sheetsBefore = windows.sheets.size();

            const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({QFileInfo(file).path()}, 60);
            ASSERT_TRUE(result) << traceText().toStdString();
            EXPECT_NE(result->outcome, TwoEngineRun::Result::Outcome::Completed);
            EXPECT_EQ(engineAttempts() - attemptsBefore, 1) << "no retry";
            const QString session = sessionText();
            EXPECT_EQ(session.count(refusal.message), 1) << session.toStdString();
            EXPECT_TRUE(session.contains("Backup operation stopped")) << session.toStdString();
            for (const char* claim : {"Retrying...", "Successfully completed backup", "canceled by user"})
                EXPECT_FALSE(session.contains(claim)) << claim << "\n" << session.toStdString();
            for (qsizetype index = sheetsBefore; index < windows.sheets.size(); ++index)
                EXPECT_NE(windows.sheets.at(index).context, "Backup canceled");
            QStringList jobsLeft;
            for (const NorvaneScheduleItem& item : SchedulesArchive::read())
                jobsLeft << item.destination();
            const QStringList expectedJobs =
                refusal.jobsGo ? QStringList{"bob's job"} : QStringList{"alice's job", "bob's job"};
            EXPECT_EQ(jobsLeft, expectedJobs);
            EXPECT_EQ(loggedIn.names(), QStringList{"bob"});
            EXPECT_FALSE(shell->isJobsInProgress());
            dropShell();
        }
}

// A tool that is not there, or may not be run, ends the run as a failure at once: the session log
// says the tool could not be started and why, nothing claims success, and no retry follows.
TEST_F(InteractiveBackup, AToolThatCannotStartEndsTheRunAsAFailure) {
    const QString notExecutable = world.makeFile("bin/not-executable-tool", "#!/bin/sh\nexit 0\n");
    const struct {
        const char* name;
        QString tool;
    } cases[] = {
        {"missing", world.path("bin/missing-tool")},
        {"not executable", notExecutable},
    };
    const QString file = world.makeFile("home/alice/Unsent/a.txt", "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logIn({"classic", false, false, false});
        shell->session().mTessaryExecutorPath = c.tool;

        const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({QFileInfo(file).path()}, 60);
        ASSERT_TRUE(result) << traceText().toStdString();
        EXPECT_EQ(result->outcome, TwoEngineRun::Result::Outcome::Failed);
        const QString session = sessionText();
        EXPECT_EQ(session.count("Reason: the transfer tool could not be started (" + c.tool), 1)
            << session.toStdString();
        EXPECT_FALSE(session.contains("Successfully completed backup")) << session.toStdString();
        EXPECT_FALSE(session.contains("Retrying...")) << session.toStdString();
        EXPECT_FALSE(traceText().contains("sendNotificationReports: Interactive backup completed"));
        EXPECT_FALSE(shell->isJobsInProgress());
        dropShell();
    }
}

// The run's record goes up to the account's log folder of this computer as well-formed XML, even
// when the computer's name holds markup characters.
TEST_F(InteractiveBackup, TheRunsRecordReachesTheLogFolderOfThisComputer) {
    writeBytes(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Ann & <Bob> Mac\"\n");
    logIn({"Orka", true, false, false});
    world.makeFile("home/alice/Set/a.txt", "recorded");
    TwoEngineRun* run = backUp({world.path("home/alice/Set")});
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();

    const QMap<QString, QString> fields = uploadedRecord(60);
    ASSERT_FALSE(fields.isEmpty()) << traceText().toStdString();
    EXPECT_EQ(fields.value("status"), "Success");
    EXPECT_EQ(fields.value("optype"), "Interactive Backup");
    EXPECT_TRUE(fields.value("content").contains("Computer Name : Ann & <Bob> Mac!!!"))
        << fields.value("content").toStdString();
    EXPECT_TRUE(fields.value("content").contains("Number of files backed up now: 1 file(s)!!!"))
        << fields.value("content").toStdString();
}

} // namespace
