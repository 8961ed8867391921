/*
 * Checks how session records and operation logs are collected in local files and sent off by an
 * external transfer tool. AppendOperationMessage() adds lines to a log in the session folder;
 * AppendMessageSessionUpload() adds a record to a day file and starts an upload that carries the
 * day files and the operation log. The fixture's tool is a shell script that saves what it was
 * given, and the tests inspect those captures. File names come from the time, so the clock is
 * fixed, and uploads run in the background, so their results are read after waitForUploads().
 */
#include "OnlineLogController.h"

#include "Clock.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kServerPath = "/backup_restore_logs_do_not_delete/MYMAC/";
// The day file on disk holds bare records, one after the other. The copy that is uploaded gets
// this in front and a closing records tag behind, which makes it one document.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?><records>";
// The echo succeeds, so the tool ends with status 0 and the text on standard error is the one sign
// that the upload failed.
const QByteArray kRefusedOnStandardError = "echo 'nvorka error: upload refused' >&2\n";
const QByteArray kRecord =
    "<record><DateTime>2026-03-14 09:26:53</DateTime><status>Success</status></record>";

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden files are listed too, so that a leftover temporary file would show, and the order by name
// makes the lists comparable.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList foldersIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool isWellFormed(const QByteArray& document) {
    QXmlStreamReader reader(document);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Mode bits of the owner, group and others.
int modeOf(const QString& path) {
    const QFile::Permissions p = QFileInfo(path).permissions();
    int mode = 0;
    // Qt's flags have other values than the Unix mode bits, so each is translated. A file the
    // owner alone may read and write gives 0400 + 0200 = 0600.
    const std::pair<QFile::Permission, int> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
    for (const auto& [permission, bit] : bits)
        mode |= p.testFlag(permission) ? bit : 0;
    return mode;
}

// How many of this process's open descriptors refer to a file of that name, wherever it was
// moved since.
int descriptorsOn(const QString& path) {
    // On Linux each entry in /proc/self/fd is a link to the open file's present path. Comparing
    // the last component finds a file moved to another folder, but not one that was deleted or
    // given a new name.
    const QString name = "/" + QFileInfo(path).fileName();
    const QDir descriptors("/proc/self/fd");
    int count = 0;
    for (const QString& descriptor :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += QFile::symLinkTarget(descriptors.filePath(descriptor)).endsWith(name) ? 1 : 0;
    return count;
}

// Gives each test a controller with an account, a session folder under a temporary root and a tool
// that succeeds. A test that needs a failing tool calls useTool() again before its upload.
class OnlineLogControllerTest : public testing::Test {
protected:
    void SetUp() override {
        // The expected names come from this moment: 9:26:53 on 14 March 2026 gives 03-14-2026 for
        // the day and 03142026092653 for the time.
        Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));
        controller.SetUserName("olga");
        controller.SetPassword("secret");
        controller.SetServerIP("storage.example");
        controller.SetOrkaUser(true);
        controller.SetDefaultKeyFlag(true);
        controller.SetSessionPath(root.path("SessionUpload/Sch"));
        useTool();
    }
    void TearDown() override { Clock::setFixedNow(QDateTime()); }

    // A transfer tool that keeps, per run, its arguments, its list file and a copy of the
    // source folder, and then fails the given way (nothing: it succeeds).
    void useTool(const QByteArray& failure = {}) {
        const QString tool = root.path(failure.isEmpty() ? "bin/capturing-tool" : "bin/failing-tool");
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each run saves into a folder named by the shell's process id, so uploads side by side do
        // not mix. The loop trails one argument behind, which leaves the last but one, the source
        // folder, in source. Everything is copied at once because the upload's temporary folder is
        // gone when a test looks. The failure comes last, so a failing run is captured too, and it
        // can write to the file named in errors.
        script.write("#!/bin/sh\n"
                     "run=\"" +
                     captures().toUtf8() +
                     "/$$\"\n"
                     "mkdir -p \"$run\"\n"
                     "printf '%s\\n' \"$@\" > \"$run/args.txt\"\n"
                     "for a in \"$@\"; do\n"
                     "  case \"$a\" in --files-from=*) cp \"${a#--files-from=}\" \"$run/list.txt\";; esac\n"
                     "  case \"$a\" in --errlog-from=*) errors=\"${a#--errlog-from=}\";; esac\n"
                     "  source=\"$previous\"; previous=\"$a\"\n"
                     "done\n"
                     "cp -R \"${source}.\" \"$run/tree\"\n" +
                     failure);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        controller.SetExecuterPath(tool);
    }

    QString captures() const { return root.path("captures"); }
    // The folders are sorted by name, and the names are process ids compared as text, so this need
    // not be the order in which the runs started.
    QStringList runs() const { return foldersIn(captures()); }
    QString run(int n = 0) const { return captures() + "/" + runs().value(n); }
    QStringList argumentsOf(const QString& run) const {
        return QString::fromUtf8(contents(run + "/args.txt")).split('\n', Qt::SkipEmptyParts);
    }

    QString records() const { return root.path("SessionUpload/MYMAC/"); }
    QString sessionFolder() const { return root.path("SessionUpload/Sch"); }

    // Waits for the upload it starts. The result tells whether the request was accepted, not how
    // the transfer went: a tool that fails still gives 0 here, and State() has the outcome.
    int upload(const std::optional<QString>& record) {
        const int result = controller.AppendMessageSessionUpload(record, records(), kServerPath);
        EXPECT_TRUE(controller.waitForUploads(30000));
        return result;
    }

    // QCoreApplication keeps references to argc and argv, so both have to be declared before it
    // and outlive it. The controller stands last and is destroyed first, while the application and
    // the temporary root still exist.
    int argc = 1;
    char name[24] = "online-log-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
    OnlineLogController controller;
};

TEST_F(OnlineLogControllerTest, SharedInstanceIsOneObject) {
    EXPECT_EQ(&OnlineLogController::SharedOnlineLogController(),
              &OnlineLogController::SharedOnlineLogController());
}

TEST_F(OnlineLogControllerTest, OperationLinesGoToOnePrivateFileNamedByTheTime) {
    EXPECT_EQ(controller.AppendOperationMessage("Success: Backed up file: /home/a/ü.txt"), 0);
    // The clock moves on, but the name was chosen when the log was opened, so the second line goes
    // to the same file.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0), Qt::UTC));
    EXPECT_EQ(controller.AppendOperationMessage("second"), 0);

    const QString file = sessionFolder() + "/03-14-2026_03142026092653.txt";
    EXPECT_EQ(controller.OperationSessionFile(), file);
    EXPECT_EQ(contents(file), QString("Success: Backed up file: /home/a/ü.txt\r\nsecond\r\n").toUtf8());
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(sessionFolder()), 0700);
}

// Operations that end within one second (a rename, then another) each keep a log of their own: a
// later log never takes an earlier one's name, which its upload would replace on the account.
TEST_F(OnlineLogControllerTest, OperationLogsOpenedInOneSecondGetNamesOfTheirOwn) {
    QStringList names;
    for (const char* line : {"first", "second", "third"}) {
        // An empty path lets go of the present log, so the next line opens a new one. As the clock
        // stands still, the second in the name is counted up until the name is free: 53, 54, 55.
        controller.SetOperationSessionFile(QString());
        EXPECT_EQ(controller.AppendOperationMessage(line), 0);
        names << QFileInfo(controller.OperationSessionFile()).fileName();
        EXPECT_EQ(contents(controller.OperationSessionFile()), QByteArray(line) + "\r\n");
    }
    EXPECT_EQ(names, (QStringList{"03-14-2026_03142026092653.txt", "03-14-2026_03142026092654.txt",
                                  "03-14-2026_03142026092655.txt"}));
}

// A run logs a line per file: the log is opened once and stays open until the run's end, a change
// of log or its upload take it, and a line after the end opens it again.
TEST_F(OnlineLogControllerTest, TheOperationLogStaysOpenFromItsFirstLineToTheRunsEnd) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(controller.AppendOperationMessage(QString("line %1").arg(i)), 0);
    const QString log = controller.OperationSessionFile();
    EXPECT_EQ(descriptorsOn(log), 1);

    // Closing gives up the descriptor but keeps the name, so a later line continues the same log.
    // Setting an empty path, further down, gives up both and starts another.
    controller.closeOperationLog();
    EXPECT_EQ(descriptorsOn(log), 0);
    EXPECT_EQ(controller.OperationSessionFile(), log);
    ASSERT_EQ(controller.AppendOperationMessage("after the end"), 0);
    EXPECT_EQ(contents(log), "line 0\r\nline 1\r\nline 2\r\nafter the end\r\n");
    EXPECT_EQ(descriptorsOn(log), 1);

    // A log removed under the run is made anew, as each line made it when it opened the file.
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_EQ(controller.AppendOperationMessage("after a removal"), 0);
    EXPECT_EQ(contents(log), "after a removal\r\n");

    controller.SetOperationSessionFile(QString());
    EXPECT_EQ(descriptorsOn(log), 0);
    ASSERT_EQ(controller.AppendOperationMessage("next operation"), 0);
    const QString next = controller.OperationSessionFile();
    EXPECT_NE(next, log);
    EXPECT_EQ(descriptorsOn(next), 1);
    // The upload carries the operation log along with the record, and afterwards the controller no
    // longer holds it open.
    EXPECT_EQ(upload(QString(kRecord)), 0);
    EXPECT_EQ(descriptorsOn(next), 0) << "the upload took the log";
    EXPECT_EQ(contents(run() + "/tree/MYMAC/log/" + QFileInfo(next).fileName()), "next operation\r\n");
}

// Each line is in the file once the call returns, not in a buffer of the program: a program
// killed in the middle of a run loses none of the lines it logged.
TEST_F(OnlineLogControllerTest, AProgramKilledMidRunLosesNoLineItLogged) {
    // The child inherits the fixture with its paths and its fixed clock, and so writes into the
    // folder the parent searches afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < 50; ++i)
            controller.AppendOperationMessage(QString("Success: Backed up file: /home/a/%1.txt").arg(i));
        // SIGKILL runs no destructor and flushes no buffer, so the file holds just what had
        // reached the system by then. The _exit() behind it keeps the child from running on into
        // the rest of the tests.
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The log was opened in the child, so the parent's controller does not know its name and the
    // folder has to be searched.
    const QStringList logs = filesIn(sessionFolder());
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines =
        QString::fromUtf8(contents(sessionFolder() + "/" + logs[0])).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines.last(), "Success: Backed up file: /home/a/49.txt");
}

// The log open for the run is the file it opened: a link put at its name later is never
// followed, neither by the lines that follow nor by a reopening after the run's end.
TEST_F(OnlineLogControllerTest, ALinkPutInPlaceOfTheOpenLogIsNeverFollowed) {
    ASSERT_EQ(controller.AppendOperationMessage("first"), 0);
    const QString log = controller.OperationSessionFile();
    const QString moved = root.path("moved-log.txt");
    const QString target = root.path("someone-elses.txt");
    // The open descriptor follows the file to its new name, so the second line lands in the moved
    // log. After closeOperationLog() the third line has to open the log by name, finds the link
    // there and is refused.
    ASSERT_TRUE(QFile::rename(log, moved));
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(QFile::link(target, log));

    EXPECT_EQ(controller.AppendOperationMessage("second"), 0);
    controller.closeOperationLog();
    EXPECT_EQ(controller.AppendOperationMessage("third"), -1);

    EXPECT_EQ(contents(moved), "first\r\nsecond\r\n");
    EXPECT_EQ(contents(target), "");
}

TEST_F(OnlineLogControllerTest, OperationLineWithoutSessionFolderIsRefused) {
    // Without a folder there is nowhere to open a log. The caller learns from the -1 that the line
    // is lost, and no file name is left behind that could be taken for a log.
    controller.SetSessionPath(QString());
    EXPECT_EQ(controller.AppendOperationMessage("lost"), -1);
    EXPECT_TRUE(controller.OperationSessionFile().isEmpty());
}

// Engines report files from their own threads while the main thread logs too.
TEST_F(OnlineLogControllerTest, OperationLinesFromManyThreadsStayWhole) {
    // Six threads race for one log, the opening of it included, and write 1200 lines. The 40
    // letters at the end of a line show whether it was cut or mixed with another, and the single
    // file in the folder shows that the race opened one log.
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([this, t] {
            for (int i = 0; i < kLines; ++i)
                controller.AppendOperationMessage(
                    QString("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, 'x')));
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();

    const QStringList lines =
        QString::fromUtf8(contents(controller.OperationSessionFile())).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), kThreads * kLines);
    for (const QString& line : lines)
        ASSERT_TRUE(line.endsWith(QString(40, 'x'))) << line.toStdString();
    EXPECT_EQ(filesIn(sessionFolder()).size(), 1);
}

TEST_F(OnlineLogControllerTest, RecordsOfOneDayShareTheDayFile) {
    EXPECT_EQ(upload(QString(kRecord)), 0);
    // A later hour of the same day: the second record joins the file named by the first one's time
    // and does not start its own.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(18, 0, 0), Qt::UTC));
    EXPECT_EQ(upload(QString("<record>two</record>")), 0);

    EXPECT_EQ(filesIn(records()), QStringList{"03-14-2026_03142026092653.xml"});
    EXPECT_EQ(contents(records() + "03-14-2026_03142026092653.xml"), kRecord + "<record>two</record>");
    EXPECT_EQ(modeOf(records() + "03-14-2026_03142026092653.xml"), 0600);
    EXPECT_EQ(modeOf(records()), 0700);
    // The second upload carried the whole day, wrapped as one document.
    ASSERT_EQ(runs().size(), 2);
    const QByteArray uploaded = contents(run(1) + "/tree/MYMAC/03-14-2026_03142026092653.xml");
    const QByteArray uploadedFirst = contents(run(0) + "/tree/MYMAC/03-14-2026_03142026092653.xml");
    const QByteArray whole = kHeader + kRecord + "<record>two</record></records>";
    // Either run may sort first, so it is enough that one of them carried both records.
    EXPECT_TRUE(uploaded == whole || uploadedFirst == whole);
    EXPECT_TRUE(isWellFormed(whole));
}

// An earlier day's file is deleted only once an upload carried it; a failed upload keeps it
// for the next one.
TEST_F(OnlineLogControllerTest, EarlierDayFileWaitsUntilItWasUploaded) {
    useTool(kRefusedOnStandardError);
    EXPECT_EQ(upload(QString(kRecord)), 0);
    EXPECT_EQ(controller.State(), 0);

    // On the next day the record starts a file of its own. This upload fails as well, so the file
    // of the 14th has to stay beside it.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 15), QTime(8, 0, 0), Qt::UTC));
    EXPECT_EQ(upload(QString("<record>next day</record>")), 0);
    EXPECT_EQ(controller.State(), 0);
    EXPECT_EQ(filesIn(records()),
              (QStringList{"03-14-2026_03142026092653.xml", "03-15-2026_03152026080000.xml"}));

    useTool();
    // Clears away the captures of the failed uploads, so that run() finds the one that succeeds.
    QDir(captures()).removeRecursively();
    EXPECT_EQ(upload(std::nullopt), 0);
    EXPECT_EQ(controller.State(), 1);
    // The upload carried both files, today's first, and then the earlier day's was deleted.
    // Today's stays, since more records of the day can still join it.
    EXPECT_EQ(filesIn(records()), QStringList{"03-15-2026_03152026080000.xml"});
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(contents(run() + "/list.txt"),
              "/MYMAC/03-15-2026_03152026080000.xml\n/MYMAC/03-14-2026_03142026092653.xml\n");
    EXPECT_EQ(contents(run() + "/tree/MYMAC/03-14-2026_03142026092653.xml"),
              kHeader + kRecord + "</records>");
}

struct SilentFailure {
    const char* name;
    // How the tool ends after it has copied everything: what it says, where, and its status.
    const char* ending;
};

// GoogleTest finds this function by the argument's type and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SilentFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class OnlineLogSilentFailure : public OnlineLogControllerTest,
                               public testing::WithParamInterface<SilentFailure> {};

// A tool that fails without a word on standard error has not uploaded the day's records either:
// the earlier day's file stays for the next upload.
TEST_P(OnlineLogSilentFailure, IsAFailureAndKeepsTheEarlierDaysRecords) {
    useTool(GetParam().ending);
    EXPECT_EQ(upload(QString(kRecord)), 0);
    EXPECT_EQ(controller.State(), 0);

    Clock::setFixedNow(QDateTime(QDate(2026, 3, 15), QTime(8, 0, 0), Qt::UTC));
    EXPECT_EQ(upload(QString("<record>next day</record>")), 0);
    EXPECT_EQ(controller.State(), 0);
    EXPECT_EQ(filesIn(records()),
              (QStringList{"03-14-2026_03142026092653.xml", "03-15-2026_03152026080000.xml"}));
}

// Each ending shows one sign of failure and no other: an exit status, a signal, or a line in the
// file named by --errlog-from. In the last case the status is 0, so the error file has to be read
// as well. The function at the end turns the case name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    ToolEndings, OnlineLogSilentFailure,
    testing::Values(SilentFailure{"StatusOnly", "exit 12\n"},
                    SilentFailure{"KilledBySignal", "kill -KILL $$\n"},
                    SilentFailure{"ErrorFileOnly", "echo 'IOERROR [/a], : gone' > \"$errors\"\n"}),
    [](const testing::TestParamInfo<SilentFailure>& info) { return std::string(info.param.name); });

TEST_F(OnlineLogControllerTest, SearchKeepsBackupTimeAndDeletesStrayFiles) {
    QDir().mkpath(records());
    for (const char* name : {"BackupTime.txt", "BAckup_01.txt", "notes.txt", "03-14-2026_03142026010000.xml",
                             "03-14-2026_03142026020000.xml"})
        QFile(records() + name).open(QIODevice::WriteOnly);
    // The later of the two day files is returned, 020000 over 010000. The search also tidies the
    // folder: BAckup_01.txt, the name an upload gives its list, goes with the notes, while both
    // day files and BackupTime.txt stay.
    EXPECT_EQ(controller.SessionFile(records()), "03-14-2026_03142026020000.xml");
    EXPECT_EQ(filesIn(records()), (QStringList{"03-14-2026_03142026010000.xml",
                                               "03-14-2026_03142026020000.xml", "BackupTime.txt"}));
}

TEST_F(OnlineLogControllerTest, UploadListsTheDayFileAndTheOpenOperationLog) {
    EXPECT_EQ(upload(QString(kRecord)), 0);
    ASSERT_EQ(runs().size(), 1);
    // No operation log is open yet, so the list names the day file alone.
    EXPECT_EQ(contents(run() + "/list.txt"), "/MYMAC/03-14-2026_03142026092653.xml\n");

    QDir(captures()).removeRecursively();
    controller.AppendOperationMessage("Deleted: /home/a/old.txt");
    const QString log = controller.OperationSessionFile();
    // No record is given, but the day file is still there and goes up again, and the open
    // operation log joins it under log/.
    EXPECT_EQ(upload(std::nullopt), 0);
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(contents(run() + "/list.txt"),
              "/MYMAC/03-14-2026_03142026092653.xml\n/MYMAC/log/03-14-2026_03142026092653.txt\n");
    EXPECT_EQ(contents(run() + "/tree/MYMAC/log/03-14-2026_03142026092653.txt"),
              "Deleted: /home/a/old.txt\r\n");
    // Once it has been uploaded the local log is removed and its name forgotten, so the next line
    // starts a new one.
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(controller.OperationSessionFile().isEmpty());

    const QStringList arguments = argumentsOf(run());
    // The source folder is the argument before the target. It is a temporary folder below the
    // records, and the list and the error file are given as paths inside it.
    const QString temporary = arguments.value(arguments.size() - 2);
    EXPECT_EQ(arguments.first(), "--backup-log");
    EXPECT_TRUE(arguments.contains("--port=443"));
    EXPECT_TRUE(temporary.startsWith(records() + "TEMP03142026092653-")) << temporary.toStdString();
    EXPECT_TRUE(arguments.contains("--files-from=" + temporary + "BAckup_01.txt"));
    EXPECT_TRUE(arguments.contains("--errlog-from=" + temporary + "error.rtf"));
    // The target stops one level above MYMAC, because the paths in the list already begin with
    // /MYMAC/; with the full path the folder would be named twice. ServerPath() keeps that
    // shortened form.
    EXPECT_EQ(arguments.last(), "olga@storage.example::tessary/backup_restore_logs_do_not_delete/");
    EXPECT_EQ(controller.ServerPath(), "/backup_restore_logs_do_not_delete/");
    EXPECT_EQ(controller.State(), 1);
    // The temporary folder goes away once the upload ended.
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(foldersIn(records()), QStringList());
}

// The original recorded success whatever the tool said, and dropped the log with the
// temporary folder.
TEST_F(OnlineLogControllerTest, FailedUploadIsRecordedAndKeepsTheOperationLog) {
    useTool(kRefusedOnStandardError);
    controller.AppendOperationMessage("Error: /home/a/x.txt Permission denied");
    const QString log = controller.OperationSessionFile();
    EXPECT_EQ(upload(QString(kRecord)), 0);

    EXPECT_EQ(controller.State(), 0);
    // The log stays in place under its name and remains the current one, so a later upload can
    // still carry it. The temporary folder is removed after a failure too.
    EXPECT_EQ(contents(log), "Error: /home/a/x.txt Permission denied\r\n");
    EXPECT_EQ(controller.OperationSessionFile(), log);
    EXPECT_EQ(filesIn(records()), QStringList{"03-14-2026_03142026092653.xml"});
    EXPECT_EQ(foldersIn(records()), QStringList());
}

TEST_F(OnlineLogControllerTest, RecordGivenAsNothingOnlyReuploads) {
    // With no record given and no day file stored there is nothing to send. The call succeeds
    // without starting the tool or making a file.
    EXPECT_EQ(upload(std::nullopt), 0);
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_TRUE(filesIn(records()).isEmpty());

    upload(QString(kRecord));
    // Now the day file exists and is sent again, and the missing record adds nothing to it.
    upload(std::nullopt);
    EXPECT_EQ(runs().size(), 2);
    EXPECT_EQ(contents(records() + "03-14-2026_03142026092653.xml"), kRecord);
}

// A record stored while no account is at hand starts no upload; the next upload to the folder
// carries it beside its own, each a record of its own.
TEST_F(OnlineLogControllerTest, AStoredRecordGoesUpWithTheNextUpload) {
    EXPECT_EQ(controller.StoreSessionRecord("<record>interrupted</record>", records()), 0);
    EXPECT_TRUE(controller.waitForUploads(30000));
    EXPECT_TRUE(runs().isEmpty());
    // A relative folder would depend on the current directory, so it is refused.
    EXPECT_EQ(controller.StoreSessionRecord("<record>x</record>", "relative/folder"), -1);

    EXPECT_EQ(upload(QString(kRecord)), 0);
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(contents(run() + "/tree/MYMAC/03-14-2026_03142026092653.xml"),
              kHeader + "<record>interrupted</record>" + kRecord + "</records>");
}

// Two uploads started together each work in their own folder, with their own list and error
// files, and neither removes the other's.
TEST_F(OnlineLogControllerTest, UploadsStartedTogetherNeverShareTheirFolders) {
    const QString otherRecords = root.path("SessionUpload/OTHER/");
    EXPECT_EQ(controller.AppendMessageSessionUpload(QString("<record>one</record>"), records(), kServerPath),
              0);
    EXPECT_EQ(controller.AppendMessageSessionUpload(QString("<record>two</record>"), otherRecords,
                                                    "/backup_restore_logs_do_not_delete/OTHER/"),
              0);
    // This goes to the same folder as the first upload, which may still be running, so the two
    // need temporary folders with different names.
    EXPECT_EQ(
        controller.AppendMessageSessionUpload(QString("<record>three</record>"), records(), kServerPath), 0);
    ASSERT_TRUE(controller.waitForUploads(30000));

    ASSERT_EQ(runs().size(), 3);
    QSet<QString> sources;
    QSet<QString> lists;
    int ones = 0;
    for (int n = 0; n < 3; ++n) {
        const QStringList arguments = argumentsOf(run(n));
        sources.insert(arguments.value(arguments.size() - 2));
        lists.insert(arguments.filter("--files-from=").value(0));
        const QByteArray mine = contents(run(n) + "/tree/MYMAC/03-14-2026_03142026092653.xml");
        const QByteArray other = contents(run(n) + "/tree/OTHER/03-14-2026_03142026092653.xml");
        // A run holds the day file of one folder or the other; the one it lacks reads as missing.
        EXPECT_TRUE(mine.startsWith(kHeader) || other == kHeader + "<record>two</record></records>");
        ones += mine.contains("<record>one</record>") ? 1 : 0;
    }
    EXPECT_EQ(sources.size(), 3);
    EXPECT_EQ(lists.size(), 3);
    // The day file grows, so record one goes up with the first upload and once more with the
    // third, which carries one and three.
    EXPECT_EQ(ones, 2);
    EXPECT_EQ(foldersIn(records()), QStringList());
    EXPECT_EQ(foldersIn(otherRecords), QStringList());
}

TEST_F(OnlineLogControllerTest, RecordElementEscapesMarkup) {
    EXPECT_EQ(OnlineLogController::recordElement("content", "a < b & \"c\" 'd' > e"),
              "<content>a &lt; b &amp; &quot;c&quot; &apos;d&apos; &gt; e</content>");
    // Characters XML cannot hold are left out; other letters stay.
    EXPECT_EQ(OnlineLogController::escapedText(QString("x\x01y\tü😀") + QChar(0xD800)), "xy\tü😀");
}

TEST_F(OnlineLogControllerTest, MalformedRecordsAreRepairedBeforeTheyAreStored) {
    // A well-formed record passes unchanged, its references included. Where the tags match but the
    // text in an element breaks the markup, that text is escaped. Where the tags do not match, as
    // in the last case, the whole record is escaped and becomes plain text.
    const struct {
        QString given;
        QString stored;
    } cases[] = {
        {"<record><content>fine &amp; well</content></record>",
         "<record><content>fine &amp; well</content></record>"},
        {"<record><content>Quota < 5 & \"more\"</content></record>",
         "<record><content>Quota &lt; 5 &amp; &quot;more&quot;</content></record>"},
        {"<record><lpath>file <a&b>.txt</lpath></record>",
         "<record><lpath>file &lt;a&amp;b&gt;.txt</lpath></record>"},
        {"<record><content>keeps &#65; and &lt;</content><status>x</status></record>",
         "<record><content>keeps &#65; and &lt;</content><status>x</status></record>"},
        {"<record><content>unclosed</record>", "&lt;record&gt;&lt;content&gt;unclosed&lt;/record&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(OnlineLogController::wellFormedRecord(c.given), c.stored);
    }

    // All five go into one day file, where a single broken record would make the whole document
    // unreadable. The escaped last one is merely text between the records.
    for (const auto& c : cases)
        controller.AppendMessageSessionUpload(c.given, records(), kServerPath);
    ASSERT_TRUE(controller.waitForUploads(30000));
    EXPECT_TRUE(isWellFormed(kHeader + contents(records() + "03-14-2026_03142026092653.xml") + "</records>"));
}

// Names from outside never climb out of the folders they are put in.
TEST_F(OnlineLogControllerTest, UnusableFoldersAndServerPathsAreRefused) {
    // The server paths fail for a dot segment, for naming no folder, for not starting at the root
    // or for a control character; the last two rows pair a good server path with a relative folder
    // and with one holding a NUL.
    const struct {
        QString folder;
        QString serverPath;
    } cases[] = {
        {records(), "/backup_restore_logs_do_not_delete/../"},
        {records(), "/backup_restore_logs_do_not_delete/./"},
        {records(), "/../MYMAC/"},
        {records(), "/"},
        {records(), ""},
        {records(), "backup_restore_logs_do_not_delete/MYMAC/"},
        {records(), QString("/backup_restore_logs_do_not_delete/MY") + QChar(0) + "MAC/"},
        {records(), "/backup_restore_logs_do_not_delete/MY\nMAC/"},
        {"SessionUpload/MYMAC/", kServerPath},
        {root.path("SessionUpload/MY") + QChar(0) + "MAC/", kServerPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverPath.toStdString() + " " + c.folder.toStdString());
        EXPECT_EQ(controller.AppendMessageSessionUpload(QString(kRecord), c.folder, c.serverPath), -1);
    }
    ASSERT_TRUE(controller.waitForUploads(30000));
    EXPECT_TRUE(runs().isEmpty());
    // The refusal comes before anything is stored, so not even the records folder is made.
    EXPECT_FALSE(QFileInfo::exists(records()));
}

// Above MYMAC there is just the root of the account, so the target ends at tessary/ while the list
// still names /MYMAC/. The path is accepted without a slash at its end.
TEST_F(OnlineLogControllerTest, ServerPathOfOneComponentTargetsTheAccountRoot) {
    EXPECT_EQ(controller.AppendMessageSessionUpload(QString(kRecord), records(), "/MYMAC"), 0);
    ASSERT_TRUE(controller.waitForUploads(30000));
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(argumentsOf(run()).last(), "olga@storage.example::tessary/");
    EXPECT_EQ(contents(run() + "/list.txt"), "/MYMAC/03-14-2026_03142026092653.xml\n");
}

} // namespace
