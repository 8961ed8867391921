/*
 * Checks that FileLock keeps two holders apart through a side file, between objects, threads and
 * processes. Most tests let one object hold the lock and watch what a second one gets: a refusal,
 * a timeout, an interruption or, after the release, the lock. For the case of a killed process the
 * test program starts itself again with a filter that runs only the child test, and the two talk
 * through an environment variable and the child's output.
 */
#include "FileLock.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace {

// The child job below holds a lock on the file this variable names until it is killed.
const char* const childVariable = "NORVANE_FILELOCK_CHILD";

// The mask keeps the permission bits together with the set-id and sticky bits, so an unexpected
// one of those fails the comparison too. For a path that does not exist the zeroed structure gives
// 0, which none of the tests expects.
int modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 07777);
}

// Waits for a line of the child's output (its test framework prints lines of its own first).
bool waitForLine(QProcess& child, const QByteArray& line) {
    // One deadline covers the whole wait, so a child that keeps printing other lines cannot
    // prolong it.
    QDeadlineTimer deadline(30000);
    for (;;) {
        // Complete lines already in the buffer are used up first, because waitForReadyRead reports
        // only new data.
        while (child.canReadLine())
            if (child.readLine().trimmed() == line)
                return true;
        if (deadline.hasExpired() || !child.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}

} // namespace

// In an ordinary run the variable is not set and this test skips itself.
TEST(FileLockChild, HoldsTheLockUntilKilled) {
    const QString path = qEnvironmentVariable(childVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child of the kill test";
    FileLock lock(path);
    ASSERT_TRUE(lock.tryLock());
    std::printf("locked\n");
    // Output into a pipe is buffered in blocks; without the flush the parent would not see the
    // line while the child sleeps.
    std::fflush(stdout);
    // Ends by the parent's kill; the bound only keeps a forgotten child from staying.
    QThread::sleep(60);
}

TEST(FileLock, SideFileBesideTheFileIsPrivate) {
    TempRoot root;
    const QString file = root.path("new/folder/state.plist");
    FileLock lock(file);
    EXPECT_EQ(lock.lockFilePath(), file + ".lock");
    EXPECT_EQ(FileLock::lockFilePathFor(file), file + ".lock");
    // Neither "new" nor "new/folder" exists yet, so taking the lock has to make them as well.
    ASSERT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(modeOf(file + ".lock"), 0600);
    EXPECT_EQ(modeOf(root.path("new/folder")), 0700);
    EXPECT_FALSE(QFile::exists(file)) << "the locked file itself is not touched";
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(QFile::exists(file + ".lock")) << "the side file stays, so every holder locks one inode";

    // A side file left with a wider mode is narrowed.
    ASSERT_TRUE(
        QFile::setPermissions(file + ".lock", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(lock.tryLock());
    EXPECT_EQ(modeOf(file + ".lock"), 0600);
}

TEST(FileLock, SecondHolderWaitsUntilTheFirstReleases) {
    TempRoot root;
    const QString file = root.path("shared.plist");
    FileLock first(file);
    ASSERT_TRUE(first.tryLock());

    // The flag works both ways: the second thread sets it once it holds the lock, and the main
    // thread clears it to let that thread go.
    std::atomic_bool secondHolds{false};
    auto second = std::async(std::launch::async, [&] {
        FileLock lock(file);
        const FileLock::Result result = lock.lock(std::chrono::seconds(30));
        // If the lock was not acquired the flag stays false, the loop below ends at once and the
        // result is returned.
        secondHolds = result == FileLock::Result::Acquired;
        // Hold it long enough for the main thread to see the third one refused.
        while (secondHolds.load())
            QThread::msleep(1);
        return result;
    });
    QThread::msleep(50);
    EXPECT_FALSE(secondHolds.load()) << "the second holder got the lock while the first kept it";

    first.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondHolds.load(); }, TestTime::scaled(5000)));
    FileLock third(file);
    EXPECT_FALSE(third.tryLock());
    secondHolds = false;
    // The result is there only after the thread's function has ended and its lock object is
    // destroyed, so the third holder must succeed at its first try.
    EXPECT_EQ(second.get(), FileLock::Result::Acquired);
    EXPECT_TRUE(third.tryLock());
}

TEST(FileLock, BoundedWaitTimesOut) {
    TempRoot root;
    const QString file = root.path("shared.plist");
    FileLock holder(file);
    ASSERT_TRUE(holder.tryLock());

    FileLock waiter(file);
    QString error;
    EXPECT_EQ(waiter.lock(std::chrono::milliseconds(30), nullptr, &error), FileLock::Result::TimedOut);
    EXPECT_FALSE(waiter.isLocked());
    EXPECT_TRUE(error.contains(file + ".lock")) << error.toStdString();
    // A wait that timed out must leave the holder's lock as it was.
    EXPECT_FALSE(waiter.tryLock());
}

TEST(FileLock, StopEndsTheWait) {
    TempRoot root;
    const QString file = root.path("shared.plist");
    FileLock holder(file);
    ASSERT_TRUE(holder.tryLock());

    std::atomic_bool stop{false};
    auto waiting = std::async(std::launch::async, [&] {
        FileLock waiter(file);
        // With the longest wait there is, only the stop flag can end it in time; a deadline
        // computed from this value must not overflow.
        return waiter.lock(std::chrono::milliseconds::max(), &stop);
    });
    QThread::msleep(20);
    stop = true;
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the wait went on after the stop";
    EXPECT_EQ(waiting.get(), FileLock::Result::Interrupted);
}

TEST(FileLock, ReleasedByTheDestructorAndNotReentrant) {
    TempRoot root;
    const QString file = root.path("shared.plist");
    {
        FileLock scoped(file);
        ASSERT_TRUE(scoped.tryLock());
        EXPECT_TRUE(scoped.tryLock()) << "the holder asking again keeps it";
        FileLock sameThread(file);
        EXPECT_FALSE(sameThread.tryLock()) << "a second object excludes the first, also in one thread";
    }
    // Both objects are gone here, the one that held the lock and the one that was refused.
    FileLock after(file);
    EXPECT_TRUE(after.tryLock());
}

TEST(FileLock, KilledHolderLeavesTheFileUnlocked) {
    TempRoot root;
    const QString file = root.path("shared.plist");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, file);
    child.setProcessEnvironment(environment);
    // The link in /proc leads to the running test program itself, so the child is the same build,
    // wherever it lies.
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                {"--gtest_filter=FileLockChild.HoldsTheLockUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(waitForLine(child, "locked"));

    FileLock lock(file);
    EXPECT_FALSE(lock.tryLock()) << "the other process holds it";
    // A killed process runs no destructors, so the release has to come from the kernel. The wait
    // further down allows for a short delay.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(lock.lock(std::chrono::seconds(10)), FileLock::Result::Acquired);
}

TEST(FileLock, LinkAtTheLockPlaceIsRefused) {
    TempRoot root;
    const QString file = root.path("shared.plist");
    const QString target = root.path("elsewhere");
    // The link dangles: an open that follows it and may create files would make "elsewhere".
    ASSERT_TRUE(QFile::link(target, file + ".lock"));
    FileLock lock(file);
    QString error;
    // Failed, not TimedOut, although the wait is zero: a place that cannot be used is told apart
    // from a lock that is busy.
    EXPECT_EQ(lock.lock(std::chrono::milliseconds(0), nullptr, &error), FileLock::Result::Failed);
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(QFile::exists(target)) << "the link's target was created";
    EXPECT_FALSE(error.isEmpty());
}
