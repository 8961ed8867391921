// The inotify reader against real folders: kinds and paths of the events, writes before and after
// the listener took the changes, folders made faster than their watches, a queue overflow, a watch
// limit that is too small or lowered while watching, watched folders that go away, and a stop
// that takes effect at once.
#include "FileSystemEvents.h"
#include "TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Event = FileSystemEvents::Event;

// Keeps what the reader reports. The reader's thread calls the two listener methods while the
// test's thread asks for the results, so both lists are touched only under the mutex. The atomic
// flags let a test stop the reader inside one event.
class Recorder : public FileSystemEvents::Listener {
public:
    void fileSystemEvent(const Event& event) override {
        // The exchange lets exactly one event take this branch after holdFirst is set. The waiting
        // comes before the mutex is taken, so the test can still read the lists meanwhile.
        if (holdFirst.exchange(false)) {
            held = true;
            while (!release)
                QThread::msleep(5);
        }
        QMutexLocker guard(&lock);
        events.append(event);
    }
    void fileSystemNotice(const QString& text, bool tellUser) override {
        QMutexLocker guard(&lock);
        notices.append({text, tellUser});
    }
    // Returns a copy, so the callers can go through it without the mutex while the reader adds
    // more.
    QList<Event> taken() {
        QMutexLocker guard(&lock);
        return events;
    }
    // Collects the first path only. A move into the watched folder has an empty first path and so
    // shows up here as an empty entry.
    QSet<QByteArray> reported(int type) {
        QSet<QByteArray> paths;
        for (const Event& event : taken())
            if (event.type == type)
                paths.insert(event.path1);
        return paths;
    }
    // Both paths must match. With the second left out, an event that carries a second path does
    // not count.
    bool hasEvent(int type, const QByteArray& path1, const QByteArray& path2 = QByteArray()) {
        for (const Event& event : taken())
            if (event.type == type && event.path1 == path1 && event.path2 == path2)
                return true;
        return false;
    }
    QList<QPair<QString, bool>> noticesTaken() {
        QMutexLocker guard(&lock);
        return notices;
    }
    bool noticeContains(const QString& text) {
        for (const auto& notice : noticesTaken())
            if (notice.first.contains(text))
                return true;
        return false;
    }

    // The order is: the test sets holdFirst, the reader answers with held from inside the event,
    // and the test ends the pause with release.
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};

private:
    QMutex lock;
    QList<Event> events;
    QList<QPair<QString, bool>> notices;
};

// Polls the condition until it holds or the scaled time is over, and returns false in the second
// case, so the callers put it into an assertion.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    return QTest::qWaitFor(condition, TestTime::scaled(milliseconds));
}

// The file is closed on return, which brings the contents to the kernel. A failed assertion here
// ends only this helper and not the test that called it.
void writeFile(const QString& path, const QByteArray& contents = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// Runs the reader on a thread of its own between start and stop. The reader uses the events and
// recorder members, so the thread must be joined before the fixture is destroyed.
class FileSystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        watched = dir.filePath("watched");
        outside = dir.filePath("outside");
        QDir().mkpath(watched);
        QDir().mkpath(outside);
    }
    void TearDown() override {
        // Also reached after a failed assertion in the test. Destroying a thread that is still
        // joinable would end the whole program.
        stop();
        qunsetenv("NORVANE_INOTIFY_WATCH_LIMIT");
    }
    void start(const QList<QByteArray>& folders = {}) {
        // The folders are set before the thread exists. Waiting for isWatching matters just as
        // much: a change made earlier might happen before its folder has a watch and bring no
        // event.
        events.setFolders(folders.isEmpty() ? QList<QByteArray>{QFile::encodeName(watched)} : folders);
        reader = std::thread([this] { ranWell = events.run(recorder); });
        ASSERT_TRUE(waitUntil([this] { return events.isWatching(); }));
    }
    void stop() {
        events.stop();
        // Tests may call stop themselves and TearDown calls it again; the check makes the second
        // call harmless, as well as one without a start.
        if (reader.joinable())
            reader.join();
    }
    // Gives the path as encoded bytes, the form in which the events carry it.
    QByteArray in(const QString& relative) const { return QFile::encodeName(watched + "/" + relative); }

    QTemporaryDir dir;
    QString watched;
    QString outside;
    FileSystemEvents events;
    Recorder recorder;
    std::thread reader;
    std::atomic<bool> ranWell{false};
};

TEST_F(FileSystemEventsTest, EachChangeArrivesAsItsKindWithItsPaths) {
    start();
    writeFile(watched + "/a.txt", "first");
    ASSERT_TRUE(waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Modified, in("a.txt")); }));
    // Needs no wait of its own: the creation comes before the first write, so it is recorded once
    // the change has arrived.
    EXPECT_TRUE(recorder.hasEvent(FileSystemEvents::Created, in("a.txt")));

    ASSERT_TRUE(QFile::rename(watched + "/a.txt", watched + "/b.txt"));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Renamed, in("a.txt"), in("b.txt")); }));

    // A move out of the watched tree has no new path, and the move in further down has no old one.
    ASSERT_TRUE(QFile::rename(watched + "/b.txt", outside + "/b.txt"));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Renamed, in("b.txt"), QByteArray()); }));

    writeFile(outside + "/c.txt");
    ASSERT_TRUE(QFile::rename(outside + "/c.txt", watched + "/c.txt"));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Renamed, QByteArray(), in("c.txt")); }));

    ASSERT_TRUE(QFile::remove(watched + "/c.txt"));
    ASSERT_TRUE(waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Deleted, in("c.txt")); }));

    ASSERT_TRUE(QDir().mkdir(watched + "/folder"));
    ASSERT_TRUE(waitUntil([&] { return recorder.hasEvent(FileSystemEvents::FolderCreated, in("folder")); }));
    ASSERT_TRUE(
        QFile::setPermissions(watched + "/folder", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A file that keeps being written to is one change until something else happens.
    QFile log(watched + "/folder/log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    for (int line = 0; line < 50; ++line) {
        log.write("line\n");
        // Each flush makes a write of its own, so the kernel sees 50 writes and not one.
        log.flush();
    }
    log.close();
    // Serves as a marker: it is written after the log, so once its change is recorded, all that
    // the reader had to say about the log is in the list.
    writeFile(watched + "/last");
    ASSERT_TRUE(waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Modified, in("last")); }));
    int logChanges = 0;
    for (const Event& event : recorder.taken())
        logChanges += event.type == FileSystemEvents::Modified && event.path1 == in("folder/log") ? 1 : 0;
    EXPECT_EQ(logChanges, 1);
}

int changesOf(Recorder& recorder, const QByteArray& path) {
    int changes = 0;
    for (const Event& event : recorder.taken())
        changes += event.type == FileSystemEvents::Modified && event.path1 == path ? 1 : 0;
    return changes;
}

TEST_F(FileSystemEventsTest, WritesToOneFileOnEitherSideOfATakingAreTwoChanges) {
    start();
    QFile file(watched + "/saved.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first save\n");
    file.flush();
    // Waiting for the first change makes sure the reader has already reported the file when the
    // next write comes, which therefore must not count again.
    ASSERT_TRUE(waitUntil([&] { return changesOf(recorder, in("saved.txt")) == 1; }));
    file.write("still the first\n");
    file.flush();
    // Whoever listens has handed the change on: the next write is one it has not seen.
    events.changesTaken();
    file.write("second save\n");
    file.flush();
    file.write("still the second\n");
    file.close();
    // Without a marker the count could be read before a wrong third change arrives.
    writeFile(watched + "/marker");
    ASSERT_TRUE(waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Modified, in("marker")); }));
    // Four writes make two changes: the two before changesTaken count as one and the two after it
    // as the other.
    EXPECT_EQ(changesOf(recorder, in("saved.txt")), 2);
}

TEST_F(FileSystemEventsTest, AFolderMovedInIsWatchedAndOneMovedOutIsNot) {
    // The tree exists before it is moved in, so its inner folder brings no event of its own and
    // the reader has to find it by looking into the moved folder.
    QDir().mkpath(outside + "/tree/inner");
    start();
    ASSERT_TRUE(QDir().rename(outside + "/tree", watched + "/tree"));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Renamed, QByteArray(), in("tree")); }));
    writeFile(watched + "/tree/inner/new.txt");
    ASSERT_TRUE(waitUntil(
        [&] { return recorder.reported(FileSystemEvents::Created).contains(in("tree/inner/new.txt")); }));

    // Renamed within the tree, the folder's watches follow its new name.
    ASSERT_TRUE(QDir().rename(watched + "/tree", watched + "/renamed"));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Renamed, in("tree"), in("renamed")); }));
    // An old path kept with the watch would report this file below "tree", and the wait would run
    // out.
    writeFile(watched + "/renamed/inner/second.txt");
    ASSERT_TRUE(waitUntil([&] {
        return recorder.reported(FileSystemEvents::Created).contains(in("renamed/inner/second.txt"));
    }));

    // A change inside the folder right after it left comes before its watches are gone.
    ASSERT_TRUE(QDir().rename(watched + "/renamed", outside + "/gone"));
    writeFile(outside + "/gone/inner/later.txt");
    ASSERT_TRUE(
        waitUntil([&] { return recorder.hasEvent(FileSystemEvents::Renamed, in("renamed"), QByteArray()); }));
    // Written after the move is known to the reader. The marker that follows shows when the reader
    // has got past both files.
    writeFile(outside + "/gone/inner/latest.txt");
    writeFile(watched + "/marker");
    ASSERT_TRUE(
        waitUntil([&] { return recorder.reported(FileSystemEvents::Created).contains(in("marker")); }));
    // The text matches "later.txt" as well as "latest.txt", under whichever folder name they might
    // be reported.
    for (const Event& event : recorder.taken())
        EXPECT_FALSE(event.path1.contains("/inner/late")) << event.path1.constData();
}

TEST_F(FileSystemEventsTest, AFolderMadeAndFilledInOneBurstHasEveryFileReported) {
    start();
    QSet<QByteArray> expected;
    for (int round = 0; round < 20; ++round) {
        const QString deep = watched + QString("/burst%1/a/b/c").arg(round);
        ASSERT_TRUE(QDir().mkpath(deep));
        // One file goes into each of the folders c, b and a, so 20 rounds give 60 files. The
        // cleaned path turns "c/.." into "b", as the events name it.
        for (const QString& folder : {deep, deep + "/..", deep + "/../.."}) {
            const QString file = QDir::cleanPath(folder + QString("/file%1").arg(round));
            writeFile(file);
            expected.insert(QFile::encodeName(file));
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        // Either kind counts: when a watch is set between the creation of a file and its first
        // write, only the write brings an event.
        const QSet<QByteArray> seen =
            recorder.reported(FileSystemEvents::Created) + recorder.reported(FileSystemEvents::Modified);
        return seen.contains(expected);
    }));
}

TEST_F(FileSystemEventsTest, AnOverflowedQueueIsMadeGoodByAScanThatMissesNoChange) {
    // Folders watched from the start, so that every file made in them is an event of its own.
    for (int folder = 0; folder < 20; ++folder)
        QDir().mkpath(watched + QString("/f%1").arg(folder));
    start();
    // The reader is held inside its first event while far more changes than the kernel queues
    // are made; what the kernel dropped must come from the scan.
    recorder.holdFirst = true;
    // This is the event in which the reader gets stuck. The test goes on only when held says so,
    // or the reader could empty the queue while it is being filled.
    writeFile(watched + "/first");
    ASSERT_TRUE(waitUntil([&] { return recorder.held.load(); }));
    QSet<QByteArray> expected;
    // 20 folders with 1000 files each make 20000 creations, more than the 16384 events Linux
    // usually queues, and the writes come on top.
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 1000; ++file) {
            const QString path = watched + QString("/f%1/n%2").arg(folder).arg(file);
            writeFile(path);
            expected.insert(QFile::encodeName(path));
        }
    }
    recorder.release = true;
    ASSERT_TRUE(waitUntil([&] { return recorder.noticeContains("overflowed"); }));
    // The longer time is for the scan and for reporting 20000 files. The set may contain more than
    // the expected paths, but none of these may be absent.
    ASSERT_TRUE(
        waitUntil([&] { return recorder.reported(FileSystemEvents::Created).contains(expected); }, 20000));
}

TEST_F(FileSystemEventsTest, FoldersBeyondTheWatchLimitAreSaidOnceAndScannedAtTheInterval) {
    for (const char* folder : {"a", "b", "c", "d", "e"})
        QDir().mkpath(watched + "/" + folder + "/deeper");
    qputenv("NORVANE_INOTIFY_WATCH_LIMIT", "3");
    events.setRescanInterval(100);
    start();
    // The tree has 11 folders, so 8 of them are left without a watch.
    EXPECT_EQ(events.watchCount(), 3);
    // Counts only the notices meant for the user, not those given without that mark.
    const auto told = [&] {
        int count = 0;
        for (const auto& notice : recorder.noticesTaken())
            count += notice.second ? 1 : 0;
        return count;
    };
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(recorder.noticeContains("watch limit (3 folders)"));

    QSet<QByteArray> expected;
    // At most 3 of these 5 inner folders can have a watch, so at least two of the files must be
    // found by a scan.
    for (const char* folder : {"a", "b", "c", "d", "e"}) {
        const QString file = watched + "/" + folder + "/deeper/changed.txt";
        writeFile(file);
        expected.insert(QFile::encodeName(file));
    }
    ASSERT_TRUE(waitUntil([&] { return recorder.reported(FileSystemEvents::Created).contains(expected); }));
    // Several scans later the user has still been told once.
    QThread::msleep(350);
    EXPECT_EQ(told(), 1);

    // A limit raised meanwhile gives the folders their watches at the next scan.
    qputenv("NORVANE_INOTIFY_WATCH_LIMIT", "100");
    // The watched folder, its 5 folders and the 5 inside them make 11.
    ASSERT_TRUE(waitUntil([&] { return events.watchCount() == 11; }));
    EXPECT_EQ(told(), 1);
}

TEST_F(FileSystemEventsTest, TheWatchLimitSaidIsTheOneThatRefusedTheWatches) {
    qputenv("NORVANE_INOTIFY_WATCH_LIMIT", "100");
    events.setRescanInterval(100);
    start();
    // Lowered while watching, as a user may lower the kernel's: the folders made now find it.
    qputenv("NORVANE_INOTIFY_WATCH_LIMIT", "2");
    for (const char* folder : {"a", "b"})
        QDir().mkpath(watched + "/" + folder + "/deeper");
    // The limit goes up again only after the refusal was reported; raised earlier, the folders
    // might all get their watches and no notice would come.
    ASSERT_TRUE(waitUntil([&] { return recorder.noticeContains("watch limit"); }));
    qputenv("NORVANE_INOTIFY_WATCH_LIMIT", "100");
    // All 5 folders now have watches: the top one, a, b and the "deeper" folder in each.
    ASSERT_TRUE(waitUntil([&] { return events.watchCount() == 5; }));
    EXPECT_TRUE(recorder.noticeContains("watch limit (2 folders)"));
    // A notice that reads the limit anew when it is worded, and not when the watch was refused,
    // could name 100.
    EXPECT_FALSE(recorder.noticeContains("watch limit (100 folders)"));
}

TEST_F(FileSystemEventsTest, AWatchedFolderThatIsRemovedIsSaidAndTakenUpAgainWhenItComesBack) {
    events.setRescanInterval(100);
    const QString unmounted = dir.filePath("media/disk");
    // The second folder does not exist yet, nor does its parent. The reader has to start all the
    // same and watch the first one.
    start({QFile::encodeName(watched), QFile::encodeName(unmounted)});
    // Checked without waiting, so the notice must have been given before isWatching turns true.
    EXPECT_TRUE(recorder.noticeContains("The watched folder " + unmounted + " is not there"));
    QDir().mkpath(unmounted);
    writeFile(unmounted + "/mounted.txt");
    ASSERT_TRUE(waitUntil([&] {
        return recorder.reported(FileSystemEvents::Created)
            .contains(QFile::encodeName(unmounted + "/mounted.txt"));
    }));
    ASSERT_TRUE(QDir(watched).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return recorder.noticeContains("was removed"); }));
    QDir().mkpath(watched + "/back");
    writeFile(watched + "/back/file");
    ASSERT_TRUE(waitUntil([&] { return recorder.noticeContains("is there again"); }));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.reported(FileSystemEvents::Created).contains(in("back/file")); }));
    // The file before this one may be found by the scan that finds the folder again; this one is
    // made later and shows that changes go on being reported.
    writeFile(watched + "/back/after");
    ASSERT_TRUE(
        waitUntil([&] { return recorder.reported(FileSystemEvents::Created).contains(in("back/after")); }));
}

TEST_F(FileSystemEventsTest, OddNamesAndFoldersThatVanishAtOnceAreReportedAsTheyAre) {
    start();
    // The bytes ff and fe occur in no valid UTF-8, so the name would not survive a way through
    // QString. It is made with open and compared as bytes.
    const QByteArray invalid = QFile::encodeName(watched) + "/bad\xff\xfe name";
    const QByteArray newline = QFile::encodeName(watched) + "/two\nlines";
    for (const QByteArray& path : {invalid, newline}) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Many of these folders are gone before the reader can set a watch on them, which must neither
    // stop it nor lose the events after them.
    for (int round = 0; round < 200; ++round) {
        QDir().mkpath(watched + "/blink/inner");
        QDir(watched + "/blink").removeRecursively();
    }
    writeFile(watched + "/after");
    ASSERT_TRUE(
        waitUntil([&] { return recorder.reported(FileSystemEvents::Created).contains(in("after")); }));
    // These files were made before "after", whose event has arrived, so no further wait is needed.
    EXPECT_TRUE(recorder.reported(FileSystemEvents::Created).contains(invalid));
    EXPECT_TRUE(recorder.reported(FileSystemEvents::Created).contains(newline));
    // Such names cannot be removed through Qt's text paths.
    ::unlink(invalid.constData());
    ::unlink(newline.constData());
}

TEST_F(FileSystemEventsTest, AStopEndsTheReaderAtOnceWhetherIdleOrSettingUp) {
    start();
    QElapsedTimer clock;
    clock.start();
    stop();
    EXPECT_LT(clock.elapsed(), 100);
    // Read after the join, when run has returned; a run ended by a stop counts as a good one.
    EXPECT_TRUE(ranWell.load());

    // A stop that comes before the reading starts ends it as soon as it starts.
    FileSystemEvents early;
    early.stop();
    clock.restart();
    // Runs on the test's own thread, so a run that forgot the earlier stop would never come back
    // from here.
    EXPECT_TRUE(early.run(recorder));
    EXPECT_LT(clock.elapsed(), 100);
    early.clearStop();

    // Setting up the watches of a large tree is cut short too.
    for (int folder = 0; folder < 3000; ++folder)
        QDir().mkpath(watched + QString("/big/%1/%2").arg(folder % 50).arg(folder));
    // The tree now has 3052 folders: the watched one, "big", 50 in it and 60 in each of those.
    FileSystemEvents large;
    large.setFolders({QFile::encodeName(watched)});
    std::thread setUp([&] { large.run(recorder); });
    // A short head start, so that the stop tends to fall into the setting up of the watches.
    QThread::msleep(5);
    clock.restart();
    large.stop();
    setUp.join();
    EXPECT_LT(clock.elapsed(), 500);
}

} // namespace
