/*
 * Performs drops against recording services, which note calls, paths and trace lines where the
 * application would run a job. A drop on the account calls for the backup at once, while a drop on
 * a local view only schedules a restore, which starts or is refused later from the event loop.
 * Sizes are measured apart from the job: a backup drop or a direct call to measure starts the
 * workers, and the total is read once measuring has ended. The services' call list keeps its
 * order, so comparing it whole also proves that nothing else was called.
 */
#include "DropOperation.h"
#include "ApplicationPreferences.h"
#include "RecordingDropServices.h"
#include "ShellWorld.h"
#include "TSUtility.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

using Source = DraggedPaths::Source;
using Target = DropOperation::Target;

void writeFile(const QString& path, qint64 bytes) {
    // The parent folders are made first because opening a file for writing does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

DraggedPaths::Drop dropOf(Source source, const QStringList& paths) {
    DraggedPaths::Drop drop;
    drop.source = source;
    drop.paths = paths;
    return drop;
}

class DropOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // The exclusion tests store their preferences under this same name, which ties them to the
        // measurement.
        services.inputs.user = "alice";
    }
    bool measured() {
        // Sizes are stored on the main thread, so the wait has to keep its event loop running; a
        // plain blocking wait would hold back the results it waits for. False means the time ran
        // out.
        return QTest::qWaitFor([this] { return !drops.sizes().isMeasuring(); }, TestTime::scaled(60000));
    }
    TempRoot root;
    // Declared before the drop operation that works with it, so it is built first and destroyed
    // last.
    RecordingDropServices services;
    DropOperation drops{services};
};

TEST_F(DropOperationTest, AFolderAndAFileInsideItAreBackedUpAsTheFolderOnly) {
    writeFile(root.path("home/Docs/a.txt"), 10);
    const QString folder = root.path("home/Docs");
    EXPECT_TRUE(drops.performDropOperation(dropOf(Source::LocalTree, {folder, folder + "/a.txt"}),
                                           Target::RemoteTree, QString()));
    EXPECT_EQ(services.backedUp, QStringList({folder}));
    // The number is the count of paths after the reduction, here 1 of 2, and the paths must be set
    // before the backup starts.
    EXPECT_EQ(services.calls, QStringList({"setDraggedFilePaths 1", "ExecuteBackup"}));
    EXPECT_FALSE(drops.isRestoreScheduled());
}

TEST_F(DropOperationTest, ADropWhileAJobRunsIsRefused) {
    writeFile(root.path("home/a.txt"), 10);
    services.jobRunning = true;
    EXPECT_FALSE(drops.validateDrop(Source::LocalTree, Target::RemoteTree));
    // Performing refuses on its own account and does not rely on an earlier validation.
    EXPECT_FALSE(drops.performDropOperation(dropOf(Source::LocalTree, {root.path("home/a.txt")}),
                                            Target::RemoteTree, QString()));
    EXPECT_FALSE(drops.performDropOperation(dropOf(Source::RemoteTree, {"/a.txt"}), Target::LocalTree,
                                            root.path("home")));
    EXPECT_TRUE(services.calls.isEmpty()) << services.calls.join(", ").toStdString();
    EXPECT_FALSE(drops.isRestoreScheduled());
}

TEST_F(DropOperationTest, LocalPathsGoToTheAccountAndTheAccountsPathsToTheLocalViews) {
    // Paths of this computer, from the tree or a file manager, go only to the account; the
    // account's paths go to either local view but not back onto the account. A drag without a
    // known source is refused even there.
    const struct {
        Source source;
        Target target;
        bool accepted;
    } cases[] = {
        {Source::LocalTree, Target::RemoteTree, true},   {Source::FileManager, Target::RemoteTree, true},
        {Source::RemoteTree, Target::RemoteTree, false}, {Source::RemoteTree, Target::LocalTree, true},
        {Source::RemoteTree, Target::LocalTable, true},  {Source::LocalTree, Target::LocalTree, false},
        {Source::FileManager, Target::LocalTree, false}, {Source::LocalTree, Target::LocalTable, false},
        {Source::None, Target::RemoteTree, false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(drops.validateDrop(each.source, each.target), each.accepted)
            << int(each.source) << " on " << int(each.target);
}

TEST_F(DropOperationTest, VanishedPathsAndLinkLoopsAreLeftOutWithATraceLine) {
    writeFile(root.path("home/kept.txt"), 3);
    const QString loop = root.path("home/loop");
    // A symbolic link may name a target that does not exist yet, so the first link is made before
    // the second. Together they point at each other and resolve to no file.
    ASSERT_EQ(::symlink(QFile::encodeName(loop + "2").constData(), QFile::encodeName(loop).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop + "2").constData()), 0);
    const QStringList dragged{root.path("home/gone.txt"), loop, root.path("home/kept.txt")};
    EXPECT_TRUE(
        drops.performDropOperation(dropOf(Source::FileManager, dragged), Target::RemoteTree, QString()));
    EXPECT_EQ(services.backedUp, QStringList({root.path("home/kept.txt")}));
    // One line each for the missing file and the loop.
    EXPECT_EQ(services.traces.filter("left out").size(), 2) << services.traces.join("\n").toStdString();

    // Cleared so that the second drop is judged alone: once its only path is left out, it must
    // return false without calling for a backup.
    services.calls.clear();
    EXPECT_FALSE(drops.performDropOperation(dropOf(Source::FileManager, {root.path("home/gone.txt")}),
                                            Target::RemoteTree, QString()));
    EXPECT_TRUE(services.calls.isEmpty()) << "nothing left to back up";
}

TEST_F(DropOperationTest, EntriesTheUriListLeftOutAreNamedInTheTrace) {
    // No path at all is given, so the trace line has to come even when there is nothing to back
    // up.
    DraggedPaths::Drop drop = dropOf(Source::FileManager, {});
    drop.leftOut << "/tmp/line\\nfeed";
    drops.performDropOperation(drop, Target::RemoteTree, QString());
    EXPECT_EQ(services.traces.filter("/tmp/line\\nfeed").size(), 1);
}

TEST_F(DropOperationTest, ARemotePathHoldingDotDotRefusesTheRestore) {
    // One bad path refuses the whole drop; /Docs/a is not restored by itself.
    EXPECT_FALSE(drops.performDropOperation(dropOf(Source::RemoteTree, {"/Docs/a", "/Docs/../../etc"}),
                                            Target::LocalTree, root.path()));
    EXPECT_FALSE(drops.isRestoreScheduled());
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_EQ(services.traces.filter("could leave the restore folder").size(), 1);
}

TEST_F(DropOperationTest, ARestoreStartsTwoSecondsAfterTheDropIntoAWritableFolder) {
    const QString folder = root.path("restore");
    QDir().mkpath(folder);
    EXPECT_TRUE(drops.performDropOperation(dropOf(Source::RemoteTree, {"/Docs", "/Docs/a.txt", "/Music"}),
                                           Target::LocalTree, folder));
    EXPECT_TRUE(drops.isRestoreScheduled());
    // Three paths become two because /Docs holds /Docs/a.txt. At this point only the paths are
    // set; ExecuteRestore joins the list while the loop below runs.
    EXPECT_EQ(services.calls, QStringList({"setDraggedFilePaths 2"})) << "nothing is restored at once";
    ASSERT_TRUE(QTest::qWaitFor([this] { return services.calls.contains("ExecuteRestore"); },
                                TestTime::scaled(20000)));
    EXPECT_EQ(services.restored, QStringList({"/Docs", "/Music"}));
    EXPECT_EQ(services.restoredInto, folder);
}

// A folder without write permission; the administrator writes anywhere but on a read-only mount.
QString unwritableFolder(const TempRoot& root) {
    const QString folder = root.path("locked");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Asks for the actual access instead of trusting the mode bits, which do not bind an
    // administrator.
    if (!TSUtility::isWritableFileAtPath(folder))
        return folder;
    const QString readOnlyMount = QStringLiteral("/proc/sys");
    // An empty result means both candidates can be written, and the caller then skips its test.
    return TSUtility::isWritableFileAtPath(readOnlyMount) ? QString() : readOnlyMount;
}

TEST_F(DropOperationTest, AnUnwritableFolderShowsPermissionDeniedAndRestoresNothing) {
    const QString folder = unwritableFolder(root);
    if (folder.isEmpty())
        GTEST_SKIP() << "no folder here is closed to this user";
    // The drop itself succeeds, since the folder is judged only when the scheduled restore is due.
    EXPECT_TRUE(
        drops.performDropOperation(dropOf(Source::RemoteTree, {"/Docs"}), Target::LocalTable, folder));
    ASSERT_TRUE(QTest::qWaitFor([this] { return services.calls.contains("showPermissionDenied"); },
                                TestTime::scaled(20000)));
    EXPECT_FALSE(services.calls.contains("ExecuteRestore"));
    EXPECT_TRUE(services.calls.contains("setDraggedFilePaths 0")) << "the drag run ends with the refusal";
    EXPECT_TRUE(drops.draggedFilePaths().isEmpty());
    // The locked folder was made even if the test used the mount instead, so its permission is
    // given back by its own path and not through the chosen folder.
    QFile::setPermissions(root.path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DropOperationTest, ARestoreOnAFileGoesToItsFolder) {
    writeFile(root.path("home/Docs/a.txt"), 1);
    // With false, a folder stands for itself and a file for its parent. The path in the last check
    // is never created, so there the flag alone must make it count as a folder.
    EXPECT_EQ(DropOperation::restoreFolderForItem(root.path("home/Docs"), false), root.path("home/Docs"));
    EXPECT_EQ(DropOperation::restoreFolderForItem(root.path("home/Docs/a.txt"), false),
              root.path("home/Docs"));
    EXPECT_EQ(DropOperation::restoreFolderForItem(root.path("home/Listed"), true), root.path("home/Listed"));
}

// The workers only measure: every size is stored, and the total summed, on the main thread.
TEST_F(DropOperationTest, DraggedSizesAreMeasuredOnWorkersAndStoredOnTheMainThread) {
    writeFile(root.path("home/Docs/a.txt"), 1000);
    writeFile(root.path("home/Docs/.hidden"), 7);
    writeFile(root.path("home/Docs/Skip/b.txt"), 500);
    writeFile(root.path("home/c.txt"), 30);
    QVariantMap user;
    // Exclusions are keyed by full path, inside the preferences of one user.
    user.insert(ApplicationPreferences::kUserSpecifiedExclusion,
                QVariantMap{{root.path("home/Docs/Skip"), true}});
    services.inputs.preferences.insert("alice", user);
    drops.sizes().setPauseAfterEachItem({});
    QList<QThread*> storedOn;
    // A direct connection runs the lambda on whichever thread emits the signal. A queued one would
    // move it to the receiver's thread and report the main thread even if a worker had emitted.
    QObject::connect(
        &drops.sizes(), &DraggedFileSizes::sizeMeasured, &drops.sizes(),
        [&storedOn](const QString&, quint64) { storedOn << QThread::currentThread(); }, Qt::DirectConnection);
    drops.performDropOperation(dropOf(Source::LocalTree, {root.path("home/Docs"), root.path("home/c.txt")}),
                               Target::RemoteTree, QString());
    ASSERT_TRUE(measured());
    EXPECT_EQ(drops.totalBackupSizeOfDraggedFiles(), 1030u)
        << "the exclusion and the hidden file count nothing";
    // Of the folder only a.txt counts: 1000, without the 7 hidden and 500 excluded bytes. With the
    // 30 of c.txt the total is 1030.
    EXPECT_EQ(drops.sizes().sizes().value(root.path("home/Docs")).toULongLong(), 1000u);
    // One signal for each dropped path, not for each file inside it.
    ASSERT_EQ(storedOn.size(), 2);
    for (QThread* thread : storedOn)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST_F(DropOperationTest, TenThousandDraggedFilesAreAllBackedUpAndSized) {
    QStringList dragged;
    for (int i = 0; i < 10000; ++i) {
        const QString path = root.path(QString("many/f%1").arg(i));
        // The files are siblings, so the reduction removes none, and 10000 times 2 bytes gives the
        // expected 20000.
        writeFile(path, 2);
        dragged << path;
    }
    EXPECT_TRUE(
        drops.performDropOperation(dropOf(Source::FileManager, dragged), Target::RemoteTree, QString()));
    EXPECT_EQ(services.backedUp.size(), 10000);
    ASSERT_TRUE(measured());
    EXPECT_EQ(drops.totalBackupSizeOfDraggedFiles(), 20000u);
}

// "/" is never walked: it counts the volume's used space less the account's exclusions, here a
// sparse file that counts half of what the volume uses.
TEST_F(DropOperationTest, DraggingTheRootCountsTheUsedSpaceLessTheExclusions) {
    const quint64 usedBefore = TSUtility::volumeUsedSpace("/");
    ASSERT_GT(usedBefore, 0u);
    const qint64 excluded = qint64(usedBefore / 2);
    QFile sparse(root.path("sparse"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing data, so the exclusion can be huge while the used
    // space hardly moves.
    ASSERT_TRUE(sparse.resize(excluded));
    sparse.close();
    QVariantMap user;
    user.insert(ApplicationPreferences::kUserSpecifiedExclusion, QVariantMap{{root.path("sparse"), true}});
    services.inputs.preferences.insert("alice", user);
    drops.sizes().measure({"/"}, services.inputs);
    ASSERT_TRUE(measured());
    // Other programs may write meanwhile, so the used space is sampled again and the bounds take
    // the smaller and the larger sample. With 100 GiB before, 101 after and 50 excluded, results
    // from 49.75 to 51.25 GiB pass, the slack being 256 MiB.
    const quint64 usedAfter = TSUtility::volumeUsedSpace("/");
    const qint64 slack = 256LL << 20;
    // Signed, because the lower bound can fall below zero: 300 MiB used less 150 excluded less 256
    // of slack is -106, which would wrap round as an unsigned number.
    const qint64 size = qint64(drops.totalBackupSizeOfDraggedFiles());
    EXPECT_GE(size, qint64(std::min(usedBefore, usedAfter)) - excluded - slack);
    EXPECT_LE(size, qint64(std::max(usedBefore, usedAfter)) - excluded + slack);
}

TEST_F(DropOperationTest, ANewDropDropsWhatTheEarlierMeasurementStillHadToSay) {
    writeFile(root.path("home/Big/a"), 10);
    writeFile(root.path("home/Big/b"), 10);
    writeFile(root.path("home/small"), 4);
    // The pause keeps the first measurement busy while the second call replaces it.
    drops.sizes().setPauseAfterEachItem([] { QThread::msleep(200); });
    drops.sizes().measure({root.path("home/Big")}, services.inputs);
    drops.sizes().measure({root.path("home/small")}, services.inputs);
    ASSERT_TRUE(measured());
    // Measuring can be over for the new drop while a worker of the old one still sleeps. Waiting
    // for the workers and then delivering pending events gives a late result its chance to appear;
    // the 20 bytes of Big would then spoil the total of 4.
    drops.sizes().waitUntilDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(drops.sizes().sizes().keys(), QStringList({root.path("home/small")}));
    EXPECT_EQ(drops.totalBackupSizeOfDraggedFiles(), 4u);
}

} // namespace
