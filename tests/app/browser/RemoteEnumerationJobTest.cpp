// The files under a remote folder for a restore, through a tool that records its calls and answers
// as the test scripts it.
#include "RemoteEnumerationJob.h"

#include "ClearKeyFile.h"
#include "Clock.h"
#include "EventWait.h"
#include "RecordingTool.h"
#include "ShellWorld.h"
#include "StandinWorld.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Job = RemoteEnumerationJob;
using Outcome = RemoteEnumerationJob::Outcome;

const QString kClassicListing = "receiving file list ... done\n"
                                "[drwxr-xr-x][4096][2026/01/05 10:00:00][sub]\n"
                                "[-rw-r--r--][1234][2026/01/05 10:00:00][x.txt]\n"
                                "[-rw-r--r--][5][2026/01/05 10:00:00][sub/with blank é.txt]\n"
                                "[-rw-r--r--][6][2026/01/05 10:00:00][../../x]\n"
                                "[-rw-r--r--][7][2026/01/05 10:00:00][/etc/passwd]\n"
                                "[-rw-r--r--][8][2026/01/05 10:00:00][.]\n"
                                "\n"
                                "Number of files: 3\n"
                                "Total file size: 1239 bytes\n";

// The path goes into the XML as it is, so a caller that needs a special character writes the
// entity itself, as in "a&#10;b" for a line feed. A path that ends in a slash stands for a folder.
// Both values go through one arg() call, so a percent sequence inside the size is not taken for a
// place marker.
QString orkaHit(const QString& path, const QString& size) {
    return QString(R"(<item mod_time="2026-01-05 10:00:00" size="%1" file_ver="1" in_trash="0" fname="%2"/>)")
        .arg(size, path);
}

// Inside single quotes the shell takes everything literally except the quote itself, so each quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The copy is
// needed because replace() changes the string it is called on.
QString shellQuoted(const QString& text) {
    return "'" + QString(text).replace("'", "'\\''") + "'";
}

// A file that can't be opened reads as empty, so a missing session log shows up as a failed
// contains() check in the test.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RemoteEnumerationJobTest : public ::testing::Test {
protected:
    void SetUp() override { appCoreTestApp(); }
    // The clock is shared by all tests, so a time fixed by a test or by the waiter in run() must
    // not carry over into the next one.
    void TearDown() override { Clock::setFixedNow(QDateTime()); }

    // Fills in the fields for both account kinds whichever one is asked for; only isOrka differs.
    // Both kinds run the same recording script, and the ports differ (443 and 873), so the
    // recorded command line shows which settings the job used.
    Job::Setup setup(bool orka) const {
        Job::Setup setup;
        setup.account.isOrka = orka;
        setup.account.storageUser = "alice";
        setup.account.tool = {tool(), "alice", "secret-word", "localhost", "--port=443", {}, false};
        setup.classicToolPath = tool();
        setup.classicUserAtServer = "alice@localhost::tessary";
        setup.classicPassword = "secret-word";
        setup.classicPort = "--port=873";
        setup.chosenFolder = root.path("Restore");
        setup.sessionFile = root.path("session.log");
        return setup;
    }

    QString tool() const { return root.path("bin/tool"); }
    QString calls() const { return root.path("calls.log"); }

    // The tool prints the output of its n-th call, or writes its error text when it has one.
    void scriptTool(const QList<std::pair<QString, QString>>& answers) const {
        // Each call of the tool is a new process, so the call number is kept in a file. Without
        // that file, cat fails and the echo gives 0, which makes the first call number 1. A test
        // that scripts the tool again must remove the file, or the numbering goes on from the old
        // value.
        QString script = "n=$(cat " + shellQuoted(root.path("count")) +
                         " 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > " + shellQuoted(root.path("count")) +
                         "\n";
        for (qsizetype i = 0; i < answers.size(); ++i) {
            // The shell counts from 1 and the list from 0, hence i + 1. printf with '%s' keeps
            // percent signs and backslashes in the answer unchanged. The exit code is 0 even when
            // error text is written, so the job can tell a failure only from the text.
            script += "if [ $n -eq " + QString::number(i + 1) + " ]; then printf '%s' " +
                      shellQuoted(answers[i].first) + "; printf '%s' " + shellQuoted(answers[i].second) +
                      " >&2; exit 0; fi\n";
        }
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only because the helper returns void.
        ASSERT_TRUE(QDir().mkpath(root.path("bin")));
        ASSERT_TRUE(RecordingTool::write(tool(), calls(), script));
    }

    // Runs the job to its end; the waits move the fixed clock on instead of passing.
    std::optional<Job::Result> run(Job& job, int* finishedCount = nullptr) const {
        std::optional<Job::Result> result;
        int count = 0;
        // The slot refers to locals of this call, so the job must not emit finished again after
        // run() has returned.
        QObject::connect(&job, &Job::finished, [&](const Job::Result& got) {
            result = got;
            ++count;
        });
        // Replaces the real delay: the clock jumps ahead by the full wait, and the continuation is
        // queued with a zero timer. It therefore runs from the event loop and not inside the job's
        // own call, and it is dropped if the context object is destroyed first.
        job.setWaiter([](std::chrono::milliseconds wait, QObject* context, std::function<void()> then) {
            Clock::setFixedNow(Clock::now().addMSecs(wait.count()));
            QTimer::singleShot(0, context, std::move(then));
        });
        job.start();
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // After a timeout the result is empty, so every caller checks it before reading it.
        EXPECT_TRUE(EventWait::until([&] { return result.has_value(); }, 30000));
        // Keeps the event loop going a little longer, so that a second finished signal would still
        // be counted.
        EventWait::forMilliseconds(50);
        if (finishedCount)
            *finishedCount = count;
        return result;
    }

    TempRoot root;
};

TEST_F(RemoteEnumerationJobTest, ClassicListsFilesUnderTheFolderAndRefusesHostileNames) {
    scriptTool({{kClassicListing, ""}});
    Job job(setup(false), "/Users/a");
    int finished = 0;
    const auto result = run(job, &finished);
    ASSERT_TRUE(result);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(result->outcome, Outcome::Enumerated) << result->error.toStdString();
    // Keys are the asked folder joined with the listed name, and sizes stay text. The folder entry
    // "sub" gives no file.
    EXPECT_EQ(result->entries.files,
              (QMap<QString, QString>{{"/Users/a/x.txt", "1234"}, {"/Users/a/sub/with blank é.txt", "5"}}));
    QStringList refused;
    for (const Job::Refused& name : result->entries.refused)
        refused << name.name;
    // Refused names are kept as the server sent them and in the order of the listing.
    EXPECT_EQ(refused, (QStringList{"../../x", "/etc/passwd", "."}));
    const QByteArray log = contents(root.path("session.log"));
    for (const QString& name : refused)
        EXPECT_TRUE(log.contains(("Unable to restore \"" + name + "\"").toUtf8())) << log.toStdString();
    const QStringList recorded = RecordingTool::calls(calls());
    // The folder follows the module name directly and gets a closing slash: "tessary" + "/Users/a"
    // + "/".
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first(),
              "-r -n -z -t --stats --timeout=90 --port=873 alice@localhost::tessary/Users/a/");
}

// Joining the root with a name must not double the slash: "/" and "top.txt" give "/top.txt". The
// parser is called directly here, so no tool runs.
TEST_F(RemoteEnumerationJobTest, ClassicRootGivesSlashNameKeys) {
    const Job::Entries entries =
        Job::classicEntries("[-rw-r--r--][3][2026/01/05 10:00:00][top.txt]\n[drwx------][0][2026/01/05 "
                            "10:00:00][Users]\n",
                            "/", "/home/u/Restore");
    EXPECT_EQ(entries.files, (QMap<QString, QString>{{"/top.txt", "3"}}));
    EXPECT_TRUE(entries.refused.isEmpty());
}

// A folder that holds nothing arrives with no file to make it: the restore must make it. Only the
// folders that are no listed path's parent are named, and never one outside the folder.
TEST_F(RemoteEnumerationJobTest, TheFoldersThatHoldNothingAreNamedForBothAccountKinds) {
    const QString line = "[%1][0][2026/01/05 10:00:00][%2]\n";
    QString classic;
    // sub is the parent of sub/empty and of sub/x.txt, and deep and deep/er lead to deep/er/est,
    // so only sub/empty and deep/er/est are left. ".." and "../up" lie outside the folder, and "."
    // is the folder itself.
    for (const char* folder : {"sub", "sub/empty", "deep", "deep/er", "deep/er/est", "..", "../up", "."})
        classic += line.arg("drwxr-xr-x", folder);
    classic += line.arg("-rw-r--r--", "sub/x.txt");
    QString orka;
    // The same tree in the other form: full paths with a closing slash. /Users/b/outside/ is the
    // entry that lies outside the asked folder.
    for (const char* folder : {"/Users/a/sub/", "/Users/a/sub/empty/", "/Users/a/deep/", "/Users/a/deep/er/",
                               "/Users/a/deep/er/est/", "/Users/b/outside/"})
        orka += orkaHit(folder, "0") + "\n";
    orka += orkaHit("/Users/a/sub/x.txt", "3") + "\n";
    const Job::Entries entries[] = {Job::classicEntries(classic, "/Users/a", "/home/u/Restore"),
                                    Job::orkaEntries(orka, "/Users/a", "/home/u/Restore")};
    for (const Job::Entries& found : entries) {
        // Only the keys are compared, because the sizes differ: the classic line template gives
        // the file size 0, the other listing gives 3.
        EXPECT_EQ(found.files.keys(), QStringList{"/Users/a/sub/x.txt"});
        QStringList empty = found.emptyFolders;
        // Sorted so that the check does not depend on the order in which the folders are found.
        empty.sort();
        EXPECT_EQ(empty, (QStringList{"/Users/a/deep/er/est", "/Users/a/sub/empty"}));
    }
}

// A folder inside a snapshot, in its rebuilt form, is read from the snapshot's module; its files
// are keyed by their paths inside the snapshot, which the snapshot's module restores.
TEST_F(RemoteEnumerationJobTest, ClassicSnapshotFolderIsReadFromItsModule) {
    scriptTool({{kClassicListing, ""}});
    Job::Setup inSnapshot = setup(false);
    // The job knows a snapshot path by this list. "3/Users/a" is asked from module "tessary3" as
    // "/Users/a/", and the leading 3 does not appear in the keys.
    inSnapshot.snapshotFolders = {"3/Users/a", "3"};
    Job job(inSnapshot, "3/Users/a");
    const auto result = run(job);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::Enumerated) << result->error.toStdString();
    EXPECT_EQ(result->entries.files,
              (QMap<QString, QString>{{"/Users/a/x.txt", "1234"}, {"/Users/a/sub/with blank é.txt", "5"}}));
    EXPECT_EQ(RecordingTool::calls(calls()),
              QStringList{"-r -n -z -t --stats --timeout=90 --port=873 alice@localhost::tessary3/Users/a/"});
    // The top of a snapshot becomes the root, while a folder that is not in the list keeps its
    // path.
    EXPECT_EQ(Job::classicKeyFolder(inSnapshot, "3"), "/");
    EXPECT_EQ(Job::classicKeyFolder(inSnapshot, "/Users/a"), "/Users/a");
}

TEST_F(RemoteEnumerationJobTest, ClassicErrorIsAFailureWithNothingToRestore) {
    // The tool prints a complete listing as well as the error. The error decides: the two good
    // files in the listing must not reach the result.
    scriptTool({{kClassicListing, "@ERROR: account is under maintenance"}});
    Job job(setup(false), "/Users/a");
    const auto result = run(job);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::Maintenance);
    EXPECT_TRUE(result->entries.files.isEmpty());
}

TEST_F(RemoteEnumerationJobTest, OrkaTryLaterTwiceThenSuccessWaitsTwiceOnTheClock) {
    const QString tryLater = "nvorka error: failed to retrieve the information. try later\n";
    // Two refusals, then four hits: a good file, a folder, a name with a line feed and a path that
    // climbs out of the folder. That makes one file and two refused names; the folder counts as
    // neither.
    scriptTool(
        {{"", tryLater},
         {"", tryLater},
         {orkaHit("/Users/a/x.txt", "12") + "\n" + orkaHit("/Users/a/sub/", "0") + "\n" +
              orkaHit("/Users/a/a&#10;b", "3") + "\n" + orkaHit("/Users/a/../../../etc/passwd", "4") + "\n",
          ""}});
    const QDateTime start(QDate(2026, 12, 13), QTime(12, 0), QTimeZone::utc());
    Clock::setFixedNow(start);
    Job job(setup(true), "/Users/a");
    int finished = 0;
    const auto result = run(job, &finished);
    ASSERT_TRUE(result);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(result->outcome, Outcome::Enumerated) << result->error.toStdString();
    // The fixed clock moves only when the waiter in run() advances it, so the difference is the
    // sum of the two waits the job asked for, at least 240 seconds, though the test itself does
    // not wait that long.
    EXPECT_GE(start.secsTo(Clock::now()), 240);
    EXPECT_EQ(result->entries.files, (QMap<QString, QString>{{"/Users/a/x.txt", "12"}}));
    EXPECT_EQ(result->entries.refused.size(), 2);
    const QStringList recorded = RecordingTool::calls(calls());
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(recorded.first(),
              "--search --xml-output --case --timeout=900 --port=443 alice@localhost::tessary//Users/a/");
}

TEST_F(RemoteEnumerationJobTest, OrkaErrorsEndAsTheirKindCalls) {
    const QString tryLater = "failed to retrieve the information. try later";
    // Error text fails the enumeration when there is no output, but not when hits came with it.
    // Try-later answers are repeated up to three calls in all, and maintenance ends the job after
    // the first.
    const struct {
        const char* name;
        QList<std::pair<QString, QString>> answers;
        Outcome outcome;
        int calls;
        qsizetype files;
    } cases[] = {
        {"another error with no output", {{"", "nvorka error: connection reset"}}, Outcome::Failed, 1, 0},
        {"another error beside output",
         {{orkaHit("/Users/a/x", "1") + "\n", "warning: slow"}},
         Outcome::Enumerated,
         1,
         1},
        {"try later every time",
         {{"", tryLater}, {"", tryLater}, {"", tryLater}},
         Outcome::RetrieveFailure,
         3,
         0},
        {"maintenance at once", {{"", "account is under maintenance"}}, Outcome::Maintenance, 1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts the call number at 1 again and empties the call record, so that each case is
        // counted on its own.
        QFile::remove(root.path("count"));
        QFile::remove(calls());
        scriptTool(test.answers);
        Job job(setup(true), "/Users/a");
        const auto result = run(job);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, test.outcome);
        EXPECT_EQ(result->entries.files.size(), test.files);
        EXPECT_EQ(RecordingTool::calls(calls()).size(), test.calls);
    }
}

TEST_F(RemoteEnumerationJobTest, CancelDuringTheWaitFinishesOnceWithoutAnotherRun) {
    // The second answer would succeed, so a run after the cancel would show both in the outcome
    // and in the number of recorded calls.
    scriptTool(
        {{"", "failed to retrieve the information. try later"}, {orkaHit("/Users/a/x", "1") + "\n", ""}});
    Job job(setup(true), "/Users/a");
    std::optional<Job::Result> result;
    int finished = 0;
    QObject::connect(&job, &Job::finished, [&](const Job::Result& got) {
        result = got;
        ++finished;
    });
    bool waiting = false;
    // Never calls the continuation, which holds the job between its first and second run until
    // cancel() is called.
    job.setWaiter([&](std::chrono::milliseconds, QObject*, std::function<void()>) { waiting = true; });
    job.start();
    ASSERT_TRUE(EventWait::until([&] { return waiting; }, 30000));
    job.cancel();
    // Gives a second finished signal or another tool run time to appear before the counts are
    // checked.
    EventWait::forMilliseconds(100);
    ASSERT_TRUE(result);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(result->outcome, Outcome::Cancelled);
    EXPECT_EQ(RecordingTool::calls(calls()).size(), 1);
}

// The stand-in server answers with names no server may give: none of them reaches the result,
// each is in the session log, and the real files still come.
TEST_F(RemoteEnumerationJobTest, HostileNamesFromTheServerAreRefusedForBothAccountKinds) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    // Both users get the same file at the same place, so one expected key serves both account
    // kinds.
    for (const QString user : {"alice", "olga"}) {
        const QString path = world.storage() + "/data/" + user + "/Docs/top.txt";
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    QVariantMap alice = world.classicAccount("secret-word");
    QVariantMap olga = world.orkaAccount("secret-word");
    // The maps are local copies, so the flags take effect only once putAccount() hands them back
    // to the world.
    alice["enumerationHostileNames"] = true;
    olga["enumerationHostileNames"] = true;
    world.putAccount("alice", alice);
    world.putAccount("olga", olga);
    for (const bool orka : {false, true}) {
        SCOPED_TRACE(orka ? "orka" : "classic");
        Job::Setup account = setup(orka);
        account.account.tool = {
            world.tool("ExecuterPathOrka"), "olga", "secret-word", "127.0.0.1", "--port=443", {}, false};
        account.classicToolPath = world.tool("ExecuterPath");
        account.classicUserAtServer = "alice@127.0.0.1::tessary";
        account.classicPort = "--port=" + world.port();
        Job job(account, "/Docs");
        const auto result = run(job);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, Outcome::Enumerated) << result->error.toStdString();
        EXPECT_EQ(result->entries.files.keys(), QStringList{"/Docs/top.txt"});
        QStringList refused;
        for (const Job::Refused& name : result->entries.refused)
            refused << name.name;
        // Checks that each name is among the refused ones and not that the lists are equal, since
        // the orka account has at least one more.
        for (const QString name : {"../../x", "/etc/passwd", "."})
            EXPECT_TRUE(refused.contains(name))
                << name.toStdString() << " " << refused.join('|').toStdString();
        // The name with a line feed is expected only from the orka account.
        if (orka) {
            EXPECT_TRUE(refused.contains("a\nb")) << refused.join('|').toStdString();
        }
    }
    const QByteArray log = contents(root.path("session.log"));
    // The doubled backslash makes this look for a backslash followed by the letter n: the log must
    // show the line feed in escaped form, not break the line at it.
    EXPECT_TRUE(log.contains("Unable to restore \"a\\nb\"")) << log.toStdString();
}

// The private-key file lives while the tool runs and is gone however the enumeration ends.
TEST_F(RemoteEnumerationJobTest, TheKeyFileIsThereForEachRunAndGoneAfterEveryEnd) {
    const QString stored = ClearKeyFile::storedKeyPath("alice");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
    // The stored key must be in place, in encrypted form, before a job with privateKey set is
    // started.
    ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString("the-key"), stored));
    const QString tryLater = "failed to retrieve the information. try later";
    const struct {
        const char* name;
        QList<std::pair<QString, QString>> answers;
        bool cancelDuringWait;
    } cases[] = {
        {"success", {{orkaHit("/Users/a/x", "1") + "\n", ""}}, false},
        {"maintenance", {{"", "account is under maintenance"}}, false},
        {"retries used up", {{"", tryLater}, {"", tryLater}, {"", tryLater}}, false},
        {"cancelled while waiting", {{"", tryLater}}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(root.path("count"));
        QFile::remove(calls());
        scriptTool(test.answers);
        Job::Setup account = setup(true);
        account.account.tool.privateKey = true;
        Job job(account, "/Users/a");
        if (test.cancelDuringWait) {
            bool finished = false;
            QObject::connect(&job, &Job::finished, [&] { finished = true; });
            // run() can't be used here, because its waiter would let the job go on to the next
            // try. This one cancels from inside the job's own call to the waiter, so cancel() must
            // work at that point too.
            job.setWaiter([&](std::chrono::milliseconds, QObject*, std::function<void()>) { job.cancel(); });
            job.start();
            ASSERT_TRUE(EventWait::until([&] { return finished; }, 30000));
        } else {
            ASSERT_TRUE(run(job));
        }
        const QStringList recorded = RecordingTool::calls(calls());
        ASSERT_FALSE(recorded.isEmpty());
        // Takes the text after the option up to the next blank: "--pvt-key=/tmp/k --port=443"
        // gives "/tmp/k". Without the option the result is empty, which the next check catches;
        // otherwise the test for a missing file would prove nothing.
        const QString keyFile = recorded.first().section("--pvt-key=", 1).section(' ', 0, 0);
        ASSERT_FALSE(keyFile.isEmpty()) << recorded.first().toStdString();
        // The job is still in scope here, so the key file must be gone by the time the job has
        // finished, not only once it is destroyed.
        EXPECT_FALSE(QFile::exists(keyFile)) << keyFile.toStdString();
    }
}

} // namespace
