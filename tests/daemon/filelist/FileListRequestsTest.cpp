/*
 * Files requests through the controller and checks the plist that holds them, which lists queued
 * users under "Users" and keeps an entry per user for some operation codes. The service's poll
 * takes the next user from that list and either drops them or starts an update run on a worker, so
 * tests alternate between filing, polling and waiting for the run. Results are read back from the
 * file, the details plists, the master rows and the trace. One test also starts this program a
 * second time and lets both processes file at once, meeting through a line of output and a go
 * file.
 */
#include "Clock.h"
#include "DaemonTestApp.h"
#include "EngineFileJournal.h"
#include "FileListService.h"
#include "FileListWorld.h"
#include "FileLock.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The child processes of these tests are this program again, running one of the
// FileListRequestsChild tests, told by this variable that they are the child.
constexpr char kChildVariable[] = "NORVANE_FILE_LIST_CHILD";

// Resolves the /proc link to the real path of the running binary, so the child is this same build
// whatever the working directory or the name it was started by.
QString ownProgram() {
    return QFileInfo("/proc/self/exe").canonicalFilePath();
}

// A variable that is set but empty counts as not being the child, so the parent has to pass a
// value; it passes the path of the go file.
bool isChild() {
    return !qEnvironmentVariableIsEmpty(kChildVariable);
}

struct timespec modificationTime(const QString& path) {
    // The result of stat is not looked at: for a missing file the zeroed structure gives a time of
    // 0.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

// Puts bytes on disk without going through PropertyList, which is how a test gets a file no plist
// writer would produce. A failed ASSERT leaves only this helper, and the test goes on. The file is
// closed when the helper returns, so the bytes are there for the next reader.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each test gets a new FileListWorld, since gtest builds a new fixture for each one. The world is
// a member and therefore exists before SetUp decides whether to skip.
class FileListRequests : public ::testing::Test {
protected:
    void SetUp() override {
        if (isChild())
            GTEST_SKIP() << "a child of another test";
    }
    // Files one request as the controller does it: notifyDaemonWithOpCode is given only the code,
    // so user and backup set must be in the controller's fields first. Leaving out backupSet
    // clears what the previous call put there.
    void file(const QString& user, const QString& code, const QStringList& backupSet = {}) {
        world.controller().gNorvaneUserName = user;
        world.controller().mSelectedFilePaths = backupSet;
        world.controller().notifyDaemonWithOpCode(code);
    }
    FileListWorld world;
};

TEST_F(FileListRequests, OnlyBackupAndDisconnectCarryAnEntryAndTheFirstRequestOfAListedUserStays) {
    file("carol", "rstr");
    // A "rstr" request queues the user by name only; no entry is stored beside the "Users" list.
    EXPECT_EQ(world.queuedUsers(), QVariantList{"carol"});
    EXPECT_FALSE(PropertyList::readDictionary(world.requestPath()).contains("carol"));

    file("alice", "bckp", {"/home/alice/Documents"});
    const QByteArray before = world.requestBytes();
    const struct timespec stamp = modificationTime(world.requestPath());
    // Without this pause a rewrite could fall into the same clock step as the first write, and
    // equal times would prove nothing.
    QThread::msleep(20);
    file("alice", "dscn", {"/elsewhere"});
    file("alice", "quta");
    EXPECT_EQ(world.requestBytes(), before) << "a listed user leaves the file as it is";
    const struct timespec after = modificationTime(world.requestPath());
    EXPECT_EQ(after.tv_sec, stamp.tv_sec);
    EXPECT_EQ(after.tv_nsec, stamp.tv_nsec);

    // Removal takes the name out of "Users" but leaves the entry, so alice can be queued again
    // while her old "bckp" entry is still there.
    world.controller().fileListService().removeUser("alice");
    const QVariantMap entry{{"OpCode", "bckp"}, {"backupset", QVariantList{"/home/alice/Documents"}}};
    EXPECT_EQ(PropertyList::readDictionary(world.requestPath()).value("alice").toMap(), entry);
    // A "delt" request has no entry of its own, so alice goes to the end of the queue, behind
    // carol, and the older entry stays unchanged.
    file("alice", "delt");
    EXPECT_EQ(world.queuedUsers(), (QVariantList{"carol", "alice"}));
    EXPECT_EQ(PropertyList::readDictionary(world.requestPath()).value("alice").toMap(), entry);
    file("alice", "list");
    EXPECT_EQ(world.queuedUsers(), (QVariantList{"carol", "alice"}));
    struct stat status {};
    ::stat(QFile::encodeName(world.requestPath()).constData(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A file left empty or damaged (by a crash of an older writer, a full disk) is a queue of nobody
// the daemon can serve: the poll does nothing. A damaged file may still hold queued work, so it is
// never written over: taking a user out of it is refused, and the next request keeps it aside as
// "<file>.damaged" and starts a fresh file. An empty file holds nothing to keep.
TEST_F(FileListRequests, ADamagedFileIsKeptAsideAndNeverWrittenOver) {
    // The whole file is compared with this value, so anything carried over from the damaged
    // contents would fail the test as well.
    const QVariant fresh(
        QVariantMap{{"Users", QVariantList{"alice"}},
                    {"alice", QVariantMap{{"OpCode", "bckp"}, {"backupset", QVariantList{"/home/alice"}}}}});
    const QString aside = world.requestPath() + ".damaged";
    // The garbage case passes its length, 9, because its first byte is a zero: built from the
    // pointer alone, the array would be empty and repeat the first case.
    const struct {
        const char* name;
        QByteArray contents;
        bool keptAside;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"cut short", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Users</key><array><str"), true},
        {"garbage", QByteArray("\x00\x01garbage", 9), true},
    };
    for (const auto& damaged : cases) {
        // Clears the copy kept by the previous round, so the checks below see only what this round
        // set aside.
        QFile::remove(aside);
        writeRaw(world.requestPath(), damaged.contents);
        world.controller().fileListService().poll();
        EXPECT_FALSE(world.controller().fileListService().isLDBOperationInProgress()) << damaged.name;
        EXPECT_EQ(world.requestBytes(), damaged.contents) << damaged.name << ": the poll changes nothing";
        if (damaged.keptAside) {
            world.controller().fileListService().removeUser("bob");
            EXPECT_EQ(world.requestBytes(), damaged.contents)
                << damaged.name << ": nothing is taken out of it";
        }

        file("alice", "bckp", {"/home/alice"});
        EXPECT_EQ(PropertyList::read(world.requestPath()), fresh) << damaged.name;
        EXPECT_EQ(QFileInfo::exists(aside), damaged.keptAside) << damaged.name;
        if (damaged.keptAside) {
            QFile kept(aside);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), damaged.contents) << damaged.name;
            EXPECT_TRUE(world.traceText().contains("kept as " + aside)) << damaged.name;
        }
    }
}

// A request file that is a link to another file of the user's: no request goes through the link.
TEST_F(FileListRequests, ALinkedFileIsNeverWrittenThrough) {
    const QString userFile = world.root().path("home/alice/notes.plist");
    QDir().mkpath(QFileInfo(userFile).path());
    // The link's target is a valid request file naming carol, so following the link would have a
    // real effect: alice could be added to it and carol taken out.
    ASSERT_TRUE(PropertyList::write(userFile, QVariantMap{{"Users", QVariantList{"carol"}}}));
    QFile original(userFile);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    QDir().mkpath(QFileInfo(world.requestPath()).path());
    ASSERT_TRUE(QFile::link(userFile, world.requestPath()));

    file("alice", "bckp", {"/home/alice"});
    world.controller().fileListService().removeUser("carol");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    // The link itself must survive too: it is neither replaced by a fresh file nor pointed
    // elsewhere.
    EXPECT_EQ(QFileInfo(world.requestPath()).symLinkTarget(), userFile);
}

TEST_F(FileListRequests, NamesThatCouldLeaveAFolderAndUnknownCodesAreSkippedAndNeverActedOn) {
    // The last name has a zero character in the middle, where a path handed over as a C string
    // would end.
    for (const QString& name :
         {QString("../alice"), QString("a/b"), QString(".."), QString(""), QString("x") + QChar(0) + "y"}) {
        file(name, "bckp", {"/home"});
        EXPECT_FALSE(QFileInfo::exists(world.requestPath())) << name.toStdString();
    }
    // Codes are matched by case: "BCKP" is as unknown as "zzzz", though "bckp" is accepted.
    file("alice", "zzzz");
    file("alice", "BCKP");
    EXPECT_FALSE(QFileInfo::exists(world.requestPath()));

    // Another program's file holding such entries: they are taken out and traced, the first
    // real user is served.
    world.writeDetails("bob");
    world.makeMaster("bob");
    // The list mixes path-like names, a number, a map and an empty string around bob. A single
    // poll has to get past the five entries before him, and "../bob" after him must be gone as
    // well by the end of his run.
    ASSERT_TRUE(PropertyList::write(
        world.requestPath(),
        QVariantMap{{"Users", QVariantList{"..", "a/b", 42, QVariantMap{}, "", "bob", "../bob"}},
                    {"bob", QVariantMap{{"OpCode", "xxxx"}, {"backupset", "not a list"}}}}));
    world.controller().fileListService().poll();
    EXPECT_EQ(world.controller().fileListService().ldbUserName(), "bob");
    ASSERT_TRUE(world.waitForUpdateRun());
    EXPECT_EQ(world.queuedUsers(), QVariantList{});
    // Bob's entry has an unknown code and a string where a list belongs; both must read as a plain
    // no.
    EXPECT_FALSE(world.controller().fileListService().shouldContinueAutoSyncForUser("bob"));
    const QString trace = world.traceText();
    EXPECT_TRUE(trace.contains("\"../bob\"")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("\"a/b\"")) << trace.toStdString();
}

TEST_F(FileListRequests, AUserWithoutDetailsOrPasswordIsDroppedWithoutWork) {
    world.writeDetails("bob");
    world.makeMaster("bob");
    // Carol's details are a copy of bob's without the password, while dave has no details at all,
    // which gives the two reasons for dropping a user.
    QVariantMap noPassword = world.details("bob");
    noPassword.remove("Password");
    ASSERT_TRUE(PropertyList::write(world.detailsPath("carol"), noPassword));
    file("dave", "bckp");
    file("carol", "bckp");
    file("bob", "bckp");
    // One poll deals with one user: the first drops dave, the second carol, and only the third
    // starts a run, for bob. A dropped user never becomes the service's current user, so the name
    // stays empty here.
    world.controller().fileListService().poll();
    EXPECT_FALSE(world.controller().fileListService().isLDBOperationInProgress());
    EXPECT_EQ(world.controller().fileListService().ldbUserName(), "");
    EXPECT_EQ(world.queuedUsers(), (QVariantList{"carol", "bob"}));
    // Dropping dave removes his name from the list but not the entry his "bckp" request stored.
    EXPECT_TRUE(PropertyList::readDictionary(world.requestPath()).contains("dave"));
    world.controller().fileListService().poll();
    EXPECT_EQ(world.queuedUsers(), QVariantList{"bob"});
    EXPECT_FALSE(QFileInfo::exists(world.detailsPath("dave")));
    world.controller().fileListService().poll();
    EXPECT_EQ(world.controller().fileListService().ldbUserName(), "bob");
    EXPECT_TRUE(world.waitForUpdateRun());
}

// The first run waits on the master's merge lock, held here; ticks meanwhile start nothing.
TEST_F(FileListRequests, WhileARunHoldsTheWorkerTicksStartNoSecondOne) {
    // A run removes BKPTimestamp from the details, so the key shows later whether a user's run has
    // taken place.
    world.writeDetails("alice", {{"BKPTimestamp", "2026-01-02 03:04:05 +0000"}});
    world.writeDetails("bob", {{"BKPTimestamp", "2026-01-02 03:04:05 +0000"}});
    world.makeMaster("alice");
    world.makeMaster("bob");
    world.writeJournal("alice", {"\\\\home\\alice\\a.txt"});
    file("alice", "bckp");
    file("bob", "bckp");
    // The lock must be held before the first poll; otherwise alice's run could finish before the
    // ticks begin.
    FileLock mergeLock(world.masterPath("alice"));
    ASSERT_EQ(mergeLock.lock(std::chrono::seconds(1)), FileLock::Result::Acquired);

    world.controller().fileListService().poll();
    EXPECT_TRUE(world.controller().fileListService().isLDBOperationInProgress());
    for (int tick = 0; tick < 5; ++tick) {
        QThread::msleep(50);
        world.controller().fileListService().poll();
        EXPECT_EQ(world.controller().fileListService().ldbUserName(), "alice");
    }
    EXPECT_TRUE(world.controller().fileListService().isLDBOperationInProgress());
    // Alice is still listed during her run, because a user leaves the queue at the end of it and
    // not when it is picked up.
    EXPECT_EQ(world.queuedUsers(), (QVariantList{"alice", "bob"}));
    EXPECT_TRUE(world.details("bob").contains("BKPTimestamp")) << "bob's run has not started";
    // Has to come before the wait below, as the run cannot finish while this test holds the lock.
    mergeLock.unlock();

    ASSERT_TRUE(world.waitForUpdateRun());
    EXPECT_EQ(world.masterRows("alice").size(), 1);
    EXPECT_EQ(world.queuedUsers(), QVariantList{"bob"});
    world.controller().fileListService().poll();
    EXPECT_EQ(world.controller().fileListService().ldbUserName(), "bob");
    ASSERT_TRUE(world.waitForUpdateRun());
    EXPECT_FALSE(world.details("bob").contains("BKPTimestamp"));
    EXPECT_EQ(world.queuedUsers(), QVariantList{});
}

// Both processes file 100 requests each for users of their own, at the same time.
TEST_F(FileListRequests, TwoHundredFilingsFromTwoProcessesLoseNone) {
    // This path does two jobs: as the variable's value it marks the child, and as a file it gives
    // the signal to start.
    const QString go = world.root().path("go");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, go);
    child.setProcessEnvironment(environment);
    // With both channels merged, a failure message on either one ends up in the output printed by
    // the assertions below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(ownProgram(), {"--gtest_filter=FileListRequestsChild.FilesAHundredRequests"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QDeadlineTimer ready(30000);
    QByteArray output;
    // A quiet second is not the end: a slow start (a sanitizer build, a busy machine) says nothing
    // for a while.
    while (!output.contains("ready\n") && !ready.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAll();
    }
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();
    // The child looks only at whether the file exists, not at what it says.
    writeRaw(go, "go");
    // Odd numbers file "bckp" and even ones "delt", so requests with and without an entry are
    // mixed while the child does the same with "bckp" and "rstr".
    for (int i = 0; i < 100; ++i)
        file(QString("parent%1").arg(i), i % 2 ? "bckp" : "delt", {QString("/set/%1").arg(i)});
    ASSERT_TRUE(child.waitForFinished(60000));
    output += child.readAll();
    // A skipped test, or a filter that matches nothing, would report 0 passed tests, so this line
    // proves that the child really did its filing.
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    QStringList users;
    for (const QVariant& user : world.queuedUsers())
        users << user.toString();
    // The exact size rules out duplicates, and the loop below rules out losses: 100 parent names
    // and 100 child names.
    EXPECT_EQ(users.size(), 200);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(users.contains(QString("parent%1").arg(i))) << i;
        EXPECT_TRUE(users.contains(QString("child%1").arg(i))) << i;
    }
    const QVariantMap requests = PropertyList::readDictionary(world.requestPath());
    // 7 is odd, so child7 filed "bckp" and has an entry with its own set; 8 is even, so child8
    // filed "rstr" and is only queued.
    EXPECT_EQ(requests.value("child7").toMap().value("backupset").toList(), QVariantList{"/child/7"});
    EXPECT_FALSE(requests.contains("child8"));
}

// The other half of the two-process test. It uses no fixture, so it builds no world of its own,
// and in an ordinary run of the program it skips itself.
TEST(FileListRequestsChild, FilesAHundredRequests) {
    if (!isChild())
        GTEST_SKIP() << "only run as the child of another test";
    daemonTestApp();
    NorvaneDaemonController controller;
    std::printf("ready\n");
    // Output to a pipe is buffered in blocks; without the flush "ready" would stay in this process
    // and the parent would wait in vain.
    std::fflush(stdout);
    const QString go = qEnvironmentVariable(kChildVariable);
    // The deadline keeps a child from waiting forever if its parent gives up before writing the go
    // file. The short sleep lets it start almost together with the parent, so that the two loops
    // overlap.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(go) && !deadline.hasExpired())
        QThread::usleep(200);
    for (int i = 0; i < 100; ++i) {
        controller.gNorvaneUserName = QString("child%1").arg(i);
        controller.mSelectedFilePaths = {QString("/child/%1").arg(i)};
        controller.notifyDaemonWithOpCode(i % 2 ? "bckp" : "rstr");
    }
}

} // namespace
