#include "ShellWorld.h"

#include "DaemonRequestFile.h"
#include "DaemonRequestQueue.h"
#include "EventWait.h"
#include "NorvaneforMacController.h"
#include "OtherProgramLock.h"

#include <QFileInfo>

namespace {

class DaemonRequests : public ShellWorld {
protected:
    const QString path = root.path("Requests.plist");
};

// The daemon holds the request file's lock: the window thread goes on, and the requests are
// filed in the order they were made once the lock is free.
TEST_F(DaemonRequests, RequestsWaitForTheDaemonsLockInTheirOrder) {
    DaemonRequestQueue queue;
    OtherProgramLock daemon(path);
    ASSERT_TRUE(daemon.held());
    queue.file(path, "alice", "bckp", {"/home/alice/Documents"});
    queue.file(path, "bob", "quta", {});
    EXPECT_TRUE(queue.isWaiting());
    EXPECT_FALSE(QFileInfo::exists(path));
    daemon.release();
    ASSERT_TRUE(EventWait::until([&] { return !queue.isWaiting(); }));
    DaemonRequestFile requests(path);
    EXPECT_EQ(requests.pendingUsers(), (QStringList{"alice", "bob"}));
    EXPECT_EQ(requests.entryForUser("alice").backupSet, QStringList{"/home/alice/Documents"});
}

TEST_F(DaemonRequests, ARequestStillWaitingAtTheEndIsFiledThen) {
    auto queue = std::make_unique<DaemonRequestQueue>();
    OtherProgramLock daemon(path);
    ASSERT_TRUE(daemon.held());
    queue->file(path, "alice", "delt", {});
    daemon.release();
    queue.reset();
    EXPECT_EQ(DaemonRequestFile(path).pendingUsers(), QStringList{"alice"});
}

// The application's own filing, as a recalculation or a run's end makes it, goes the same way.
TEST_F(DaemonRequests, TheApplicationsFilingDoesNotWaitForTheLock) {
    fillSession("alice", false);
    const QString configured =
        controller().writablePathForApplicationFile(NorvaneforMacController::kBGFilePath);
    ASSERT_FALSE(configured.isEmpty());
    OtherProgramLock daemon(configured);
    ASSERT_TRUE(daemon.held());
    controller().notifyDaemonWithOpCode("quta");
    EXPECT_TRUE(DaemonRequestFile(configured).pendingUsers().isEmpty());
    daemon.release();
    ASSERT_TRUE(EventWait::until([&] { return !DaemonRequestFile(configured).pendingUsers().isEmpty(); }));
    EXPECT_EQ(DaemonRequestFile(configured).pendingUsers(), QStringList{controller().ldbUserName()});
}

} // namespace
