/*
 * Runs the thumbnail upload against a tool path that does not exist, so that everything around the
 * transfer can be checked without a server: the guard against missing folders, the source list,
 * the error file and the events. The fixture prepares an empty thumbnail folder and registers a
 * recorder as delegate. A test fills the folder, calls backupFolder and then looks at the files
 * left behind and the order of the events.
 */
#include "ThumbnailBackupManager.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

void makeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("jpeg");
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about the difference ask for existence separately.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Recorder : public ThumbnailBackupHandler {
public:
    void didThumbnailBackupStarted(ThumbnailBackupManager*) override { events << "started"; }
    void didThumbnailBackupFinished(ThumbnailBackupManager*) override { events << "finished"; }
    QStringList events;
};

class ThumbnailBackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        thumbs = root.path("Thumbs_1");
        QDir().mkpath(thumbs);
        manager.setBackupDelegate(&recorder);
        // A tool that cannot start fails every attempt at once.
        manager.SetExecutorPath(root.path("bin/no-such-tool"));
    }

    // Members are destroyed in reverse order: the manager goes before the recorder it was given,
    // and the folder root goes last.
    TempRoot root;
    QString thumbs;
    Recorder recorder;
    ThumbnailBackupManager manager;
};

TEST_F(ThumbnailBackupManagerTest, NothingHappensWithoutBothFolders) {
    manager.backupFolder("", "/account");
    manager.backupFolder(thumbs, "");
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(manager.backupImageList({{"RELATIVE_PATH", ""}}), -1);
    EXPECT_FALSE(QFileInfo::exists(thumbs + "/error.rtf"));
}

TEST_F(ThumbnailBackupManagerTest, TheSourceListNamesEveryPlainFileBelowTheFolder) {
    makeFile(thumbs + "/home/alice/p.jpg_THINT");
    makeFile(thumbs + "/home/alice/p.jpg_THSML");
    // The source list has one path per line, so this name would break into two entries. It must be
    // left out of the list and named in the log instead.
    makeFile(thumbs + "/home/alice/Bad\nName.png_THINT");
    QDir().mkpath(thumbs + "/home/empty");
    // Neither the link nor the empty folder may add an entry.
    QFile::link(thumbs + "/home/alice/p.jpg_THINT", thumbs + "/link_THINT");

    manager.backupFolder(thumbs, "/account");

    QStringList listed = QString::fromUtf8(contentsOf(thumbs + "/source.txt")).split('\n');
    // Sorting makes the comparison independent of the order in which the folder was walked.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"/home/alice/p.jpg_THINT", "/home/alice/p.jpg_THSML"}));
    // The mask 0x0077 covers Qt's permission bits for group and others, so zero means that only
    // the owner has access.
    EXPECT_EQ(QFileInfo(thumbs + "/source.txt").permissions() & 0x0077, 0);
    EXPECT_TRUE(contentsOf(TSLocalizedString("ScheduledBackupLog")).contains("Bad\nName.png_THINT"));
    // Every attempt failed: the run still reports that it finished.
    EXPECT_EQ(recorder.events, QStringList({"started", "finished"}));
    EXPECT_EQ(QFileInfo(thumbs + "/error.rtf").size(), 0);
}

TEST_F(ThumbnailBackupManagerTest, AFolderWithoutFilesUploadsNothingAndStillFinishes) {
    QDir().mkpath(thumbs + "/home/alice");
    manager.backupFolder(thumbs, "/account");
    EXPECT_FALSE(QFileInfo::exists(thumbs + "/source.txt"));
    EXPECT_FALSE(QFileInfo::exists(thumbs + "/error.rtf"));
    // Even with nothing to upload the two events come as a pair, so a delegate waiting for the end
    // gets it.
    EXPECT_EQ(recorder.events, QStringList({"started", "finished"}));
    EXPECT_TRUE(manager.isDirectory(thumbs));
    EXPECT_FALSE(manager.isDirectory(thumbs + "/none"));
}

} // namespace
