/*
 * Exercises the controller that collects image paths, makes previews of them in a working folder
 * and hands these on for upload. The tests watch that folder: it is emptied on initialisation,
 * gets a list file once 450 images are collected, and is gone after a discard or a finished run. A
 * run reports its end from a worker thread, so the owner class notes what it sees inside the
 * callback and releases a semaphore on which the test waits.
 */
#include "ThumbnailController.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class Owner : public ThumbnailControllerHandler {
public:
    void didThumbnailOperationFinished(ThumbnailController* controller) override {
        finishedBy = controller;
        // Looked up inside the callback, because a check after the run could not tell whether the
        // folder went before or after the report.
        folderGoneAtReport = !QFileInfo::exists(controller->destinationFolder());
        onWorker = QThread::currentThread() != mainThread;
        // Released last, so that the fields written above are complete once the test has acquired
        // the semaphore.
        done.release();
    }
    // Initialised when the owner is constructed, which happens on the test's own thread.
    QThread* mainThread = QThread::currentThread();
    ThumbnailController* finishedBy = nullptr;
    bool folderGoneAtReport = false;
    bool onWorker = false;
    QSemaphore done;
};

TEST(ThumbnailController, StartsWithTheTwoPreviewBoxes) {
    ThumbnailController controller;
    EXPECT_EQ(controller.thumbnailGenerator()->intermediateSize1(), QSizeF(800, 800));
    EXPECT_EQ(controller.thumbnailGenerator()->intermediateSize2(), QSizeF(150, 150));
}

TEST(ThumbnailController, InitialisingEmptiesTheFolderAndRefusesTheRootOrARelativePath) {
    TempRoot root;
    const QString folder = root.path("Thumbs_2024");
    // The leftover sits in a subfolder, so emptying the folder has to work recursively.
    QDir().mkpath(folder + "/old");
    QFile(folder + "/old/stale_THINT").open(QIODevice::WriteOnly);

    ThumbnailController controller(folder, {{"destination", "thumbs"}});
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden entries are asked for explicitly; otherwise a leftover dot file would go unnoticed.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
    EXPECT_EQ(controller.thumbnailGenerator()->destinationFolder(), folder);

    EXPECT_FALSE(controller.initialiseWithsetDestinationFolder("/"));
    EXPECT_FALSE(controller.initialiseWithsetDestinationFolder("relative/Thumbs"));
    EXPECT_FALSE(controller.initialiseWithsetDestinationFolder(""));
    // A refused folder leaves the one set before in force.
    EXPECT_EQ(controller.destinationFolder(), folder);
}

TEST(ThumbnailController, CollectsOnlyImages) {
    TempRoot root;
    ThumbnailController controller(root.path("Thumbs"), {});
    // Only odd numbers get the JPG ending, which makes 225 images out of 450 paths. With the 225
    // PNG files that follow, the count is exactly 450: one full list and nothing for a second.
    for (int n = 0; n < 450; ++n)
        controller.checkAndConstructSourceFiles(QString("/home/a/%1.%2").arg(n).arg(n % 2 ? "JPG" : "txt"));
    for (int n = 0; n < 225; ++n)
        controller.checkAndConstructSourceFiles(QString("/home/b/%1.png").arg(n));
    EXPECT_TRUE(QFileInfo::exists(root.path("Thumbs/source_0.tsthmtxt")));
    EXPECT_FALSE(QFileInfo::exists(root.path("Thumbs/source_1.tsthmtxt")));
}

// A cancelled run's images are dropped with its working folder: none of them is among the next
// run's, whose list fills only with its own.
TEST(ThumbnailController, ACancelledRunsImagesGoWithItsFolder) {
    TempRoot root;
    const QString folder = root.path("Thumbs");
    ThumbnailController controller(folder, {});
    for (int n = 0; n < 10; ++n)
        controller.checkAndConstructSourceFiles(QString("/home/a/%1.jpg").arg(n));

    controller.discard();
    EXPECT_FALSE(QFileInfo::exists(folder));

    ASSERT_TRUE(controller.initialiseWithsetDestinationFolder(folder));
    // 440 images stay below the limit of 450, but together with ten survivors of the cancelled run
    // they would reach it and a list file would appear. The ten added afterwards fill the list
    // properly.
    for (int n = 0; n < 440; ++n)
        controller.checkAndConstructSourceFiles(QString("/home/b/%1.jpg").arg(n));
    EXPECT_TRUE(QDir(folder).entryList({"source_*"}, QDir::Files).isEmpty())
        << "the cancelled run's images filled the next run's list";
    for (int n = 440; n < 450; ++n)
        controller.checkAndConstructSourceFiles(QString("/home/b/%1.jpg").arg(n));
    EXPECT_EQ(QDir(folder).entryList({"source_*"}, QDir::Files).size(), 1);
}

TEST(ThumbnailController, ARunWithoutImagesStillReportsThatItFinished) {
    TempRoot root;
    Owner owner;
    ThumbnailController controller(root.path("Thumbs"),
                                   {{"ExePath", root.path("bin/no-such-tool")}, {"destination", "thumbs"}});
    controller.setDelegate(&owner);
    controller.generateAndBackupThumbnails();
    ASSERT_TRUE(owner.done.tryAcquire(1, 30000));
    // The semaphore only tells that the report arrived. The worker may still be returning from the
    // callback, so it is waited for before the owner and the controller go out of scope.
    controller.waitForOperation();
    EXPECT_EQ(owner.finishedBy, &controller);
    EXPECT_TRUE(owner.onWorker);
    EXPECT_TRUE(owner.folderGoneAtReport);
    EXPECT_FALSE(QFileInfo::exists(root.path("Thumbs")));
}

} // namespace
