// The size requests other programs make through the request flag and a user's size list.
#include "BackgroundSizeRequests.h"
#include "BackupSetSizeList.h"
#include "Clock.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NVSizeCalculator.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "TSSizeCalculationDelegate.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A fixed base lets a test move the clock by exact steps, such as 2 and 4 seconds.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0, 0));

// request() plays the other program: it writes a user name to the flag file and, if given, that
// user's size list. backupSetDidChange() is the tick that takes the request up, turning the flag
// from "alice" to "alice.progress". Measuring goes on in the background, so tests call
// waitUntilDone() before they read the list; a finished request leaves a single blank in the flag.
class BackgroundSize : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        Clock::setFixedNow(kNow);
        folder = root.path("set/Pictures");
        QDir().mkpath(folder);
        QFile file(folder + "/p.raw");
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(40000, 'p'));
        file.close();
        // No explicit close is needed: the destructor closes the file at the end of SetUp, before
        // a test measures it.
        QFile other(root.path("set/notes.txt"));
        other.open(QIODevice::WriteOnly);
        other.write(QByteArray(321, 'n'));
    }
    void TearDown() override {
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    // An empty list writes no list file, so one from an earlier request in the same test stays in
    // place.
    void request(const QString& flag, const QVariantMap& list) {
        QDir().mkpath(QFileInfo(BackupSetSizeList::flagFilePath()).path());
        tessaryExtension::saveToFile(flag, BackupSetSizeList::flagFilePath());
        if (!list.isEmpty())
            PropertyList::write(BackupSetSizeList::sizeListPath("alice"), list);
    }
    static QString flag() { return tessaryExtension::loadStringFromFile(BackupSetSizeList::flagFilePath()); }
    static QVariantMap list() {
        return PropertyList::readDictionary(BackupSetSizeList::sizeListPath("alice"));
    }
    // With -sb, du counts apparent bytes and includes the directory entry itself, so the folder's
    // size is more than the 40000 bytes of its file and depends on the file system. The expected
    // value is therefore measured, not written down. The part before the first tab is the number;
    // empty output gives 0.
    static quint64 du(const QString& path) {
        QProcess tool;
        tool.start(QStandardPaths::findExecutable("du"), {"-sb", path});
        tool.waitForFinished(60000);
        return QString::fromUtf8(tool.readAllStandardOutput()).section('\t', 0, 0).toULongLong();
    }

    TempRoot root;
    QString folder;
    NorvaneDaemonController controller;
};

TEST_F(BackgroundSize, ARequestFillsInTheUnknownSizesAndEndsTheRequest) {
    // "--" marks a size as unknown. The third path does not exist, so its "77" survives only if
    // known sizes are left alone.
    request("alice", {{folder, "--"}, {root.path("set/notes.txt"), "--"}, {root.path("set/known"), "77"}});
    controller.backgroundSizeRequests().backupSetDidChange();
    EXPECT_EQ(flag(), "alice.progress");
    controller.backgroundSizeRequests().backgroundSizeCalculator().waitUntilDone();
    const QVariantMap sizes = list();
    EXPECT_EQ(sizes.value(folder).toString(), QString::number(du(folder)));
    EXPECT_EQ(sizes.value(root.path("set/notes.txt")).toString(), "321");
    EXPECT_EQ(sizes.value(root.path("set/known")).toString(), "77");
    EXPECT_EQ(flag(), " ");
}

TEST_F(BackgroundSize, AListWithNothingUnknownEndsTheRequestWithoutMeasuring) {
    request("alice", {{folder, "12"}});
    controller.backgroundSizeRequests().backupSetDidChange();
    EXPECT_EQ(flag(), " ");
    EXPECT_FALSE(controller.backgroundSizeRequests().backgroundSizeCalculator().isCalculatingSize());
}

TEST_F(BackgroundSize, ANameThatWouldLeaveTheFolderIsNoRequest) {
    // The user name becomes part of the size list's path, so a name with a separator or ".." is
    // dropped and the flag cleared.
    for (const QString& name : {QString("../alice"), QString(".."), QString("a/b")}) {
        request(name, {});
        controller.backgroundSizeRequests().backupSetDidChange();
        EXPECT_EQ(flag(), " ") << name.toStdString();
    }
}

TEST_F(BackgroundSize, RequestsTwoSecondsApartAreServedEveryOtherTime) {
    request("alice", {{folder, "--"}});
    controller.backgroundSizeRequests().backupSetDidChange();
    controller.backgroundSizeRequests().backgroundSizeCalculator().waitUntilDone();
    // The first request filled the size in, so the list is set back to unknown to give the second
    // one something to measure.
    request("alice", {{folder, "--"}});
    Clock::setFixedNow(kNow.addSecs(2));
    controller.backgroundSizeRequests().backupSetDidChange();
    // A request that comes too soon keeps its flag, so a later tick can still serve it, as the one
    // at 4 seconds does.
    EXPECT_EQ(flag(), "alice") << "too soon after the last one";
    Clock::setFixedNow(kNow.addSecs(4));
    controller.backgroundSizeRequests().backupSetDidChange();
    controller.backgroundSizeRequests().backgroundSizeCalculator().waitUntilDone();
    EXPECT_EQ(flag(), " ");
    EXPECT_EQ(list().value(folder).toString(), QString::number(du(folder)));
}

TEST_F(BackgroundSize, ARequestBeingServedWhenTheDaemonStoppedIsAskedAgain) {
    request("alice.progress", {{folder, "--"}});
    // The restart strips ".progress" from the flag, so the next tick sees a new request.
    controller.backgroundSizeRequests().reStartSizeCalacualtion();
    EXPECT_EQ(flag(), "alice");
    request("alice.progress", {});
    controller.backgroundSizeRequests().backupSetDidChange();
    EXPECT_EQ(flag(), " ") << "a later tick that finds the request running clears the flag";
}

} // namespace
