#include "BackupSetSizeListJob.h"
#include "FileLock.h"
#include "PropertyList.h"
#include "ShellWorld.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class SizeListJob : public ::testing::Test {
protected:
    void SetUp() override {
        // The worker's end reaches the job through the event loop.
        appCoreTestApp();
        QDir().mkpath(root.path("set/folder"));
        QFile file(root.path("set/notes.txt"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(321, 'x'));
    }
    BackupSetSizeList list() const {
        return BackupSetSizeList(root.path("sizes/alice.plist"), root.path("sizes/Request.txt"));
    }
    QString flagText() const { return tessaryExtension::loadStringFromFile(root.path("sizes/Request.txt")); }

    TempRoot root;
};

// The daemon holding the list's lock for as long as it likes keeps the caller waiting not at all;
// the list and then the flag are written once the lock is free.
TEST_F(SizeListJob, ALockHeldElsewhereHoldsUpNeitherTheCallerNorTheWrite) {
    QDir().mkpath(root.path("sizes"));
    FileLock daemon(list().listPath());
    ASSERT_EQ(daemon.lock(std::chrono::milliseconds(0)), FileLock::Result::Acquired);
    BackupSetSizeListJob job;
    QSignalSpy written(&job, &BackupSetSizeListJob::written);
    QElapsedTimer clock;
    clock.start();
    job.write(list(), {root.path("set/folder"), root.path("set/notes.txt")}, "alice");
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(job.isWriting());
    EXPECT_FALSE(QFile::exists(list().listPath()));
    daemon.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, TestTime::scaled(20000)));
    EXPECT_EQ(written.first(), (QVariantList{true, list().listPath()}));
    EXPECT_FALSE(job.isWriting());
    EXPECT_EQ(PropertyList::readDictionary(list().listPath()),
              (QVariantMap{{root.path("set/folder"), "--"}, {root.path("set/notes.txt"), "321"}}));
    EXPECT_EQ(flagText(), "alice");
}

// Sets asked for one after another: the last one is what the list holds, and a flush writes what
// was asked before it returns, as the session's end needs before it empties the flag.
TEST_F(SizeListJob, TheLatestSetWinsAndAFlushLeavesNothingToWrite) {
    QDir().mkpath(root.path("sizes"));
    BackupSetSizeListJob job;
    QSignalSpy written(&job, &BackupSetSizeListJob::written);
    job.write(list(), {root.path("set/folder")}, "alice");
    job.write(list(), {root.path("set/notes.txt")}, "alice");
    job.write(list(), {root.path("set/folder"), root.path("set/notes.txt")}, "alice");
    job.flush();
    EXPECT_FALSE(job.isWriting());
    EXPECT_GE(written.size(), 2);
    for (const QList<QVariant>& outcome : written)
        EXPECT_TRUE(outcome.first().toBool());
    EXPECT_EQ(PropertyList::readDictionary(list().listPath()).keys(),
              (QStringList{root.path("set/folder"), root.path("set/notes.txt")}));
    // A worker's end that arrives after the flush reaped it changes nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(job.isWriting());
}

// A list that cannot be written is said, and the flag does not ask for its sizes.
TEST_F(SizeListJob, AListThatCannotBeWrittenIsToldAndAsksNothing) {
    QFile blocker(root.path("sizes"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BackupSetSizeListJob job;
    QSignalSpy written(&job, &BackupSetSizeListJob::written);
    job.write(list(), {root.path("set/notes.txt")}, "alice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, TestTime::scaled(20000)));
    EXPECT_FALSE(written.first().first().toBool());
    EXPECT_TRUE(flagText().isEmpty());
}

// The list keeps a folder's older figure when it is made again for the set; a size measured here
// since replaces it, after the set asked for before it, and a size of a path the list does not hold
// adds nothing.
TEST_F(SizeListJob, ASizeMeasuredHereReplacesTheListsOlderFigure) {
    QDir().mkpath(root.path("sizes"));
    ASSERT_TRUE(PropertyList::write(list().listPath(), QVariantMap{{root.path("set/folder"), "1000"}}));
    BackupSetSizeListJob job;
    job.write(list(), {root.path("set/folder"), root.path("set/notes.txt")}, "alice");
    job.storeMeasuredSize(list(), root.path("set/folder"), 5000);
    job.storeMeasuredSize(list(), root.path("set/gone"), 7);
    job.flush();
    EXPECT_EQ(PropertyList::readDictionary(list().listPath()),
              (QVariantMap{{root.path("set/folder"), "5000"}, {root.path("set/notes.txt"), "321"}}));
    // A size alone, with no set asked for, goes in too.
    job.storeMeasuredSize(list(), root.path("set/folder"), 6000);
    job.flush();
    EXPECT_EQ(PropertyList::readDictionary(list().listPath()).value(root.path("set/folder")), "6000");
}

} // namespace
