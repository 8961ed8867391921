/*
 * Tests the upload job that builds the command line of an external transfer tool, runs it and
 * judges the outcome. A new job may write the user's encryption key to a private file; BackupData
 * assembles the arguments and runs the tool, and the key file is gone once the run ends or the job
 * is destroyed. System programs such as true, cat, cp and sleep take the tool's place, so that
 * exit status, error output, environment and overlapping runs can be produced without a server.
 * Passwords must show up only in the tool's environment, not in its arguments.
 */
#include "Backup.h"

#include "Clock.h"
#include "HostPaths.h"
#include "NVCommandExcecuter.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

using namespace std::chrono_literals;

namespace {

const QString kUser = "alice";
const QString kServer = "storage.example";
const QString kErrorFile = "/lists/error.txt";
const QString kSource = "/src/";
const QString kDestination = "/backup_restore_logs_do_not_delete/";
const QString kListFile = "/lists/BAckup_01.txt";
const QString kPassword = "pa55-w0rd";
// Contains a euro sign, three bytes in UTF-8, so that a wrong text encoding on the way to the key
// file would show.
const QString kKey = QString::fromUtf8("key-\xE2\x82\xAC-42");

// The tests fill this by position, so the order of the fields matters: {true, false, false} is an
// orka job with the account's own key and no tunnel.
struct Job {
    bool orka = true;
    bool defaultKey = true;
    bool ssl = false;
    QString tool = "/bin/true";
};

class RecordingUpdater : public StateUpdater {
public:
    void OperationState(int state) override { states.append(state); }
    QList<int> states;
};

class BackupTest : public testing::Test {
protected:
    // The key path passed last is not the one the job works with: the tests expect the key file in
    // the user's folder, or none at all.
    std::unique_ptr<Backup> makeJob(const Job& job) {
        return std::make_unique<Backup>(job.tool, kUser, kPassword, "--port=443", kServer, kErrorFile,
                                        kSource, kDestination, job.ssl, job.orka, job.defaultKey,
                                        "/ignored/key.txt");
    }

    QString userFolder() const { return HostPaths::applicationSupportFolder() + "/" + kUser; }

    // Stores the key encrypted, as the job expects to find it; the key file the job makes from it
    // holds the plain text. The folder must exist before the file can be saved.
    void storeKey(const QString& key = kKey) {
        QDir().mkpath(userFolder());
        ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString(key),
                                                 userFolder() + "/K7M3Q9T2W5X1Z4B8"));
    }

    // Hidden and system entries are included, so that a leftover key file cannot escape the count
    // through its name or type.
    QStringList keyFiles() const {
        return QDir(userFolder()).entryList({"*_k.txt"}, QDir::Files | QDir::Hidden | QDir::System);
    }

    // QCoreApplication keeps a reference to argc and uses argv for its whole life. Both are
    // therefore members declared before it, which builds them earlier and destroys them later.
    int argc = 1;
    char name[16] = "backup-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
};

struct ArgumentCase {
    const char* name;
    Job job;
    bool uploadLog;
    bool thumbnail;
    // "<key>" stands for the job's key file, "<port>" for the classic port of the table.
    QStringList expected;
};

// GoogleTest finds this function by its name and prints the case name with a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const ArgumentCase& test, std::ostream* out) {
    *out << test.name;
}

class BackupArguments : public BackupTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(BackupArguments, AreExactlyTheToolsList) {
    const ArgumentCase& test = GetParam();
    storeKey();
    auto job = makeJob(test.job);
    job->setUploadLogFlag(test.uploadLog);
    job->setThumbnailUploadFlag(test.thumbnail);
    QStringList expected;
    // The key path is known only once the job exists, and the run below removes the file, so the
    // placeholders are filled in between the two.
    for (QString argument : test.expected)
        expected << argument.replace("<key>", job->PrivateKeyPath())
                        .replace("<port>", TSLocalizedString("NonSSLPort"));

    // The folder passed here appears in none of the expected lists: the remote path comes from the
    // destination given to the constructor.
    EXPECT_EQ(job->BackupData(kListFile, "/not/used/"), 0);
    ASSERT_TRUE(job->Command());
    EXPECT_EQ(job->Command()->commandString(), "/bin/true");
    // Compares the whole list, so a change in order or an extra argument fails as well as a
    // missing one.
    EXPECT_EQ(job->Command()->commandArguments(), expected);
    EXPECT_FALSE(job->Command()->commandArguments().join(' ').contains(kPassword));
}

// A row holds the job, the log flag, the thumbnail flag and the arguments in order. In orka jobs
// --backup-log appears with the log flag, --pvt-key with an own key and --thumbnail with the
// thumbnail flag, while the tunnel flag leaves no trace. Classic jobs show neither of the two
// upload flags; the tunnel changes their host to localhost and keeps the port.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupArguments,
    testing::Values(
        ArgumentCase{"OrkaDefaultKeySessionLog",
                     {true, true, false},
                     true,
                     false,
                     {"--backup-log", "--relative", "--timeout=90", "--port=443",
                      "--errlog-from=/lists/error.txt", "--proxy=", "--temp=/lists",
                      "--files-from=/lists/BAckup_01.txt", "/src/",
                      "alice@storage.example::tessary/backup_restore_logs_do_not_delete/"}},
        ArgumentCase{"OrkaOwnKeySessionLog",
                     {true, false, false},
                     true,
                     false,
                     {"--backup-log", "--relative", "--timeout=90", "--port=443", "--pvt-key=<key>",
                      "--errlog-from=/lists/error.txt", "--proxy=", "--temp=/lists",
                      "--files-from=/lists/BAckup_01.txt", "/src/",
                      "alice@storage.example::tessary/backup_restore_logs_do_not_delete/"}},
        ArgumentCase{"OrkaOwnKeyThumbnails",
                     {true, false, false},
                     false,
                     true,
                     {"--relative", "--timeout=90", "--port=443", "--pvt-key=<key>",
                      "--errlog-from=/lists/error.txt", "--thumbnail", "--proxy=", "--temp=/lists",
                      "--files-from=/lists/BAckup_01.txt", "/src/",
                      "alice@storage.example::tessary/backup_restore_logs_do_not_delete/"}},
        ArgumentCase{"OrkaAttributeListsWithTheTunnelFlag",
                     {true, true, true},
                     false,
                     false,
                     {"--relative", "--timeout=90", "--port=443", "--errlog-from=/lists/error.txt",
                      "--proxy=", "--temp=/lists", "--files-from=/lists/BAckup_01.txt", "/src/",
                      "alice@storage.example::tessary/backup_restore_logs_do_not_delete/"}},
        ArgumentCase{"ClassicDirect",
                     {false, false, false},
                     true,
                     true,
                     {"--relative", "-z", "--compress", "-v", "-t", "--inplace", "--bwlimit=32765",
                      "--timeout=900", "--port=<port>", "--errlog-from=/lists/error.txt", "--progress",
                      "--block-size=30720", "--files-from=/lists/BAckup_01.txt", "/src/",
                      "alice@storage.example::tessary/backup_restore_logs_do_not_delete/"}},
        ArgumentCase{"ClassicThroughTheTunnelKeepsTheDirectPort",
                     {false, false, true},
                     true,
                     false,
                     {"--relative", "-z", "--compress", "-v", "-t", "--inplace", "--bwlimit=32765",
                      "--timeout=900", "--port=<port>", "--errlog-from=/lists/error.txt", "--progress",
                      "--block-size=30720", "--files-from=/lists/BAckup_01.txt", "/src/",
                      "alice@localhost::tessary/backup_restore_logs_do_not_delete/"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST_F(BackupTest, TheProxySettingsGiveTheProxyArgument) {
    struct Case {
        QVariantMap settings;
        QString expected;
    };
    // No settings and a proxy that is switched off both give an empty value. Without
    // authentication only the colon stands before the @ sign; with it the user name stands there
    // alone, and the stored password is left out.
    const QList<Case> cases = {
        {{}, "--proxy="},
        {{{"ProxyEnable", 0}, {"ProxyAddress", "proxy.example"}, {"ProxyPort", "3128"}}, "--proxy="},
        {{{"ProxyEnable", 1}, {"ProxyAddress", "proxy.example"}, {"ProxyPort", "3128"}},
         "--proxy=:@proxy.example:3128"},
        {{{"ProxyEnable", 1},
          {"ProxyAddress", "proxy.example"},
          {"ProxyPort", "3128"},
          {"ProxyAuthEnable", 1},
          {"ProxyUserName", "pu"},
          {"ProxyPassword", tessaryExtension::encryptedString("s3cr3t-proxy")}},
         "--proxy=pu@proxy.example:3128"},
    };
    const QString settingsFile = TSLocalizedString("ProxySetting");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected.toStdString());
        // Starts each case without a settings file; otherwise the settings of the case before
        // would still apply.
        QFile::remove(settingsFile);
        if (!test.settings.isEmpty()) {
            ASSERT_TRUE(PropertyList::write(settingsFile, test.settings));
        }
        auto job = makeJob({true, true, false});
        ASSERT_EQ(job->BackupData(kListFile, kDestination), 0);
        const QStringList arguments = job->Command()->commandArguments();
        // Checked first so that the index below stays in range. The shape is that of the first row
        // in the argument table: ten entries, with --errlog-from at index 4 and --proxy at index
        // 5.
        ASSERT_EQ(arguments.size(), 10);
        EXPECT_EQ(arguments[5], test.expected);
        // The proxy password travels only in the tool's environment.
        EXPECT_FALSE(arguments.join(' ').contains("s3cr3t-proxy"));
    }
}

// The tool does not always say why it failed on standard error: killed by a signal it says
// nothing, and some failures it writes only into its error file or tells only by its status.
TEST_F(BackupTest, AnyErrorTextAFailedStatusASignalOrAToolThatCannotStartFailsTheRun) {
    struct Case {
        const char* name;
        QString tool;
        int expected;
    };
    const auto script = [this](const char* name, const QByteArray& body) {
        const QString path = root.path(QString("bin/") + name);
        QDir().mkpath(root.path("bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closed before the script is run: Linux refuses to execute a file that is still open for
        // writing, and the text might not be written out yet.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // cat does not know the tool's options and complains on standard error. The killed script
    // sends the signal to its own shell. The last script cuts the path out of its --errlog-from
    // argument, writes one line there and ends with status 0 and no output, so only the error file
    // gives the failure away.
    const QList<Case> cases = {
        {"success", "/bin/true", 0},
        {"status without a word", "/bin/false", -1},
        {"text on standard error", "/bin/cat", -1},
        {"cannot start", "/nonexistent/tool", -1},
        {"killed", script("killed", "kill -KILL $$\n"), -1},
        {"text in the error file only",
         script("error-file", "for a in \"$@\"; do case \"$a\" in --errlog-from=*) echo 'IOERROR [/a], : "
                              "gone' > \"${a#--errlog-from=}\";; esac; done\n"),
         -1},
    };
    const QString errorFile = root.path("error.txt");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const bool orka : {true, false}) {
            // Removed before each run, so that text left by the script above cannot fail the run
            // after it.
            QFile::remove(errorFile);
            auto job = makeJob({orka, true, false, test.tool});
            // Has to come before BackupData, which passes this path to the tool as --errlog-from.
            job->SetErrorFiles(errorFile);
            EXPECT_EQ(job->BackupData(kListFile, kDestination), test.expected);
        }
    }
}

TEST_F(BackupTest, ThePasswordReachesOnlyTheToolsEnvironment) {
    for (const bool orka : {true, false}) {
        const QString variable = orka ? "ORKA_PASSWORD" : "RSYNC_PASSWORD";
        SCOPED_TRACE(variable.toStdString());
        const QString copied = root.path(variable);
        // /proc/self refers to the process that opens it, so cp copies its own environment and not
        // that of the test.
        auto job = makeJob({orka, true, false, "/bin/cp"});
        // The tool copies the environment it was given.
        ASSERT_EQ(job->RunNVORKACommand({"/proc/self/environ", copied}), 0);
        QFile environment(copied);
        ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
        // The kernel separates the entries of this file with zero bytes. Splitting there lets a
        // whole entry be compared, so a variable whose name merely ends the same way does not
        // match.
        const QList<QByteArray> entries = environment.readAll().split('\0');
        EXPECT_TRUE(entries.contains((variable + "=" + kPassword).toUtf8()));
        // The test process itself must stay without the password; a variable set here would be
        // inherited by every child started later.
        EXPECT_FALSE(qEnvironmentVariableIsSet("ORKA_PASSWORD"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("RSYNC_PASSWORD"));
    }
}

TEST_F(BackupTest, TheKeyFileIsPrivateWhileItExistsAndGoneAfterEveryRun) {
    // One tool that succeeds, one that fails and one that cannot start: the key file has to go on
    // each of these paths.
    const QList<QString> tools = {"/bin/true", "/bin/cat", "/nonexistent/tool"};
    storeKey();
    for (const QString& tool : tools) {
        SCOPED_TRACE(tool.toStdString());
        auto job = makeJob({true, false, false, tool});
        const QString key = job->PrivateKeyPath();
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(QFileInfo(key).absolutePath(), userFolder());
        // The mask 0x7077 keeps the bits for owner, group and others and drops Qt's user bits
        // (0x0700), which describe the access of the current user. What is left must be exactly
        // read and write for the owner.
        EXPECT_EQ(QFileInfo(key).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(QFileInfo(userFolder()).permissions() & 0x0077, 0);
        EXPECT_EQ(QFileInfo(HostPaths::applicationSupportFolder()).permissions() & 0x0077, 0);
        QFile file(key);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), kKey);
        file.close();

        // The result is ignored on purpose, since two of the three tools fail; only the removal of
        // the key file counts here.
        job->BackupData(kListFile, kDestination);
        EXPECT_FALSE(QFileInfo::exists(key));
    }
    EXPECT_TRUE(keyFiles().isEmpty());
}

TEST_F(BackupTest, AJobThatNeverRunsOrGetsANewKeyLeavesNoKeyFileBehind) {
    storeKey();
    auto job = makeJob({true, false, false});
    const QString first = job->PrivateKeyPath();
    // An empty path makes the job replace its key file: the old one is deleted and PrivateKeyPath
    // names an existing file again.
    job->SetPrivateKeyPath(QString());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(job->PrivateKeyPath()));
    // Destroying a job that has not run must remove its key file, as there is no run to do it.
    job.reset();
    EXPECT_TRUE(keyFiles().isEmpty());
}

TEST_F(BackupTest, TwoJobsInTheSameSecondHaveTheirOwnKeyFiles) {
    storeKey();
    // With the clock held still, both jobs see the same time, so a file name made from the time
    // alone would be the same for both.
    Clock::setFixedNow(QDateTime::currentDateTime());
    auto first = makeJob({true, false, false});
    auto second = makeJob({true, false, false});
    Clock::setFixedNow(QDateTime());
    ASSERT_NE(first->PrivateKeyPath(), second->PrivateKeyPath());
    EXPECT_EQ(keyFiles().size(), 2);

    const QString firstKey = first->PrivateKeyPath();
    // The end of the first job may take only its own key file with it; the second still needs the
    // other one.
    EXPECT_EQ(first->BackupData(kListFile, kDestination), 0);
    EXPECT_FALSE(QFileInfo::exists(firstKey));
    EXPECT_TRUE(QFileInfo::exists(second->PrivateKeyPath()));
}

TEST_F(BackupTest, OnlyAnOrkaAccountWithItsOwnStoredKeyGetsAKeyFile) {
    storeKey();
    EXPECT_TRUE(makeJob({false, false, false})->PrivateKeyPath().isEmpty());
    EXPECT_TRUE(makeJob({true, true, false})->PrivateKeyPath().isEmpty());

    auto job = makeJob({true, false, false});
    // The user name becomes a folder name, so an empty name, two dots or a slash would lead out of
    // the user's own folder. Each of them has to give null.
    for (const QString& user : {QString(""), QString(".."), QString("../bob"), QString("a/b")})
        EXPECT_TRUE(job->pvtKeySessionFileForUser(user).isNull()) << user.toStdString();

    QFile::remove(userFolder() + "/K7M3Q9T2W5X1Z4B8");
    auto withoutKey = makeJob({true, false, false});
    EXPECT_TRUE(withoutKey->PrivateKeyPath().isEmpty());
    EXPECT_EQ(withoutKey->BackupData(kListFile, kDestination), 0);
    EXPECT_TRUE(withoutKey->Command()->commandArguments().contains("--pvt-key="));
    // This job still holds its key file, so it has to be destroyed before the folder is checked
    // for leftovers.
    job.reset();
    EXPECT_TRUE(keyFiles().isEmpty());
}

TEST_F(BackupTest, ASecondRunDuringTheFirstFailsAtOnceAndTheFirstRemovesTheKey) {
    storeKey();
    // sleep with 30 seconds keeps the first run going long enough for the second to meet it.
    auto job = makeJob({true, false, false, "/bin/sleep"});
    const QString key = job->PrivateKeyPath();
    // Starts with a value that is neither success nor failure, so a thread that never stored its
    // result cannot pass.
    int firstResult = 1;
    std::unique_ptr<QThread> first(QThread::create([&] { firstResult = job->RunNVORKACommand({"30"}); }));
    first->start();
    // Command is null until the run has created it, so the pointer is tested before the state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job->Command() && job->Command()->isRunning(); },
                                TestTime::scaled(5000)));

    // On its own, sleep 0 would succeed at once, so -1 can only come from the refusal. The refused
    // run must not clean up either, because the key file belongs to the run in progress.
    EXPECT_EQ(job->RunNVORKACommand({"0"}), -1);
    EXPECT_TRUE(QFileInfo::exists(key));

    job->Command()->stopProcess();
    // The thread writes firstResult and uses the job, so it has to end before either is looked at.
    // The limit of 5 seconds is far below the 30 of sleep, which shows that the process was
    // stopped and did not simply run out.
    ASSERT_TRUE(first->wait(QDeadlineTimer(5s)));
    EXPECT_EQ(firstResult, -1) << "a stopped upload did not go up";
    EXPECT_FALSE(QFileInfo::exists(key));
}

TEST_F(BackupTest, TheCompletionReportFollowsTheErrorFile) {
    struct Case {
        std::optional<QByteArray> contents;
        int expected;
    };
    const QString errorFile = root.path("error.txt");
    // nullopt stands for no file at all, as opposed to an empty one; both count as success and
    // report 1. Any content reports 0, even two bytes that are not valid UTF-8 and might get lost
    // if the file were read as text.
    const QList<Case> cases = {{std::nullopt, 1},
                               {QByteArray(), 1},
                               {QByteArray("IOERROR [/a], : gone\n"), 0},
                               {QByteArray("\xFF\xFE"), 0}};
    // One updater serves all four jobs, so its list holds one state per case, in the order of the
    // cases.
    RecordingUpdater updater;
    for (const Case& test : cases) {
        QFile::remove(errorFile);
        if (test.contents) {
            QFile file(errorFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*test.contents);
        }
        auto job = makeJob({false, false, false});
        job->SetErrorFiles(errorFile);
        job->SetDelegate(&updater);
        // Called directly, without a run before it, so the report depends on the error file alone.
        job->onTaskCompletion();
    }
    EXPECT_EQ(updater.states, (QList<int>{1, 1, 0, 0}));
}

TEST_F(BackupTest, TheListFileTakesTheFirstFreeNameAndOnlyListableNames) {
    const QString source = root.path("source/");
    QDir().mkpath(source);
    // Occupies the first name, so the list has to go to Backup_1 and must not overwrite this file.
    QFile taken(source + "Backup_0");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    auto job = makeJob({false, false, false});
    job->SetBackupSetPath(source);
    // The list holds one name per line, so names with a line feed, a carriage return or a zero
    // character are dropped. Two of the five names remain, joined by a line feed with none at the
    // end.
    const QString list =
        job->ListInFile({"/a.txt", "/b\nc.txt", "/d\r.txt", QString("/e") + QChar(0), "/f.txt"});
    EXPECT_EQ(list, source + "Backup_1");
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "/a.txt\n/f.txt");
    EXPECT_EQ(QFileInfo(list).permissions() & 0x0077, 0);
}

} // namespace
