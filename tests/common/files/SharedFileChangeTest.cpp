#include "SharedFileChange.h"
#include "DictionaryFile.h"
#include "EventWait.h"
#include "OtherProgramLock.h"
#include "PropertyList.h"
#include "SharedFileChangeQueue.h"
#include "TempRoot.h"
#include "TestApplication.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class SharedFileChangeTest : public testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"bob", "1"}}));
    }
    // One try of setting the key, counted.
    SharedFileChange::Try setting(const QString& key) {
        return [this, key](QString* error) {
            ++tries;
            return DictionaryFile(path).tryChange(
                [&](QVariantMap& values) {
                    values.insert(key, "1");
                    return true;
                },
                DictionaryFile::Damaged::Refuse, error);
        };
    }
    QVariantMap stored() const { return PropertyList::readDictionary(path); }

    TempRoot root;
    const QString path = root.path("Shared.plist");
    SharedFileChange change;
    QSignalSpy ended{&change, &SharedFileChange::finished};
    int tries = 0;
};

TEST_F(SharedFileChangeTest, AFreeLockIsChangedBeforeStartReturns) {
    change.start(setting("alice"));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_FALSE(change.isWaiting());
    EXPECT_EQ(stored(), (QVariantMap{{"alice", "1"}, {"bob", "1"}}));
}

// The caller's thread goes on while another program holds the lock; the change is made on what
// the file holds once the lock is free, so the other program's change is kept.
TEST_F(SharedFileChangeTest, ALockHeldByAnotherProgramIsWaitedForFromTheEventLoop) {
    OtherProgramLock other(path);
    ASSERT_TRUE(other.held());
    change.start(setting("alice"));
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(change.isWaiting());
    ASSERT_TRUE(EventWait::until([&] { return tries >= 3; }));
    EXPECT_TRUE(ended.isEmpty());
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"bob", "1"}, {"carol", "1"}}));
    other.release();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(stored(), (QVariantMap{{"alice", "1"}, {"bob", "1"}, {"carol", "1"}}));
}

TEST_F(SharedFileChangeTest, ALockHeldLongerThanThePatienceEndsUnchangedWithTheReason) {
    OtherProgramLock other(path);
    ASSERT_TRUE(other.held());
    change.start(setting("alice"), 200ms);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_TRUE(ended.at(0).at(1).toString().contains("Lock still held"))
        << ended.at(0).at(1).toString().toStdString();
    EXPECT_EQ(change.outcome(), LockAttempt::Busy);
    EXPECT_EQ(stored(), (QVariantMap{{"bob", "1"}}));
    EXPECT_FALSE(change.isWaiting());
}

// A file that cannot be read is not tried again: nothing the lock does changes it.
TEST_F(SharedFileChangeTest, AFailureOtherThanTheLockEndsAtOnce) {
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>bob");
    damaged.close();
    change.start(setting("alice"));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(change.outcome(), LockAttempt::Failed);
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(change.isWaiting());
}

// The user asked again while the first change waited: only the last one is made, and said once.
TEST_F(SharedFileChangeTest, ANewStartTakesThePlaceOfAWaitingChange) {
    OtherProgramLock other(path);
    ASSERT_TRUE(other.held());
    change.start(setting("alice"));
    change.start(setting("dave"));
    other.release();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(stored(), (QVariantMap{{"bob", "1"}, {"dave", "1"}}));
    change.start(setting("erin"));
    EXPECT_EQ(ended.size(), 2);
    EXPECT_FALSE(stored().contains("alice"));
}

// Changes asked one after another are made in that order, each told once to its own callback:
// those behind a change that waits for the lock wait their turn, and one whose lock stays taken is
// told Busy while the next is still made.
TEST_F(SharedFileChangeTest, AQueueMakesTheChangesInTheirOrderAndTellsEachItsEnd) {
    SharedFileChangeQueue queue(2s);
    QStringList told;
    const auto record = [&told](const QString& name) {
        return [&told, name](LockAttempt outcome, const QString&) {
            told << name + (outcome == LockAttempt::Done   ? " done"
                            : outcome == LockAttempt::Busy ? " busy"
                                                           : " failed");
        };
    };
    queue.enqueue(setting("alice"), record("alice"));
    EXPECT_EQ(told, QStringList{"alice done"}) << "a free lock is changed within enqueue()";
    EXPECT_FALSE(queue.isWaiting());

    OtherProgramLock other(path);
    ASSERT_TRUE(other.held());
    queue.enqueue(setting("carol"), record("carol"));
    queue.enqueue(setting("dave"), record("dave"));
    EXPECT_TRUE(queue.isWaiting());
    ASSERT_TRUE(EventWait::until([&] { return told.size() == 2; }));
    EXPECT_EQ(told.last(), "carol busy");
    other.release();
    ASSERT_TRUE(EventWait::until([&] { return told.size() == 3; }));
    EXPECT_EQ(told, (QStringList{"alice done", "carol busy", "dave done"}));
    EXPECT_FALSE(queue.isWaiting());
    EXPECT_EQ(stored(), (QVariantMap{{"alice", "1"}, {"bob", "1"}, {"dave", "1"}}));
}

// What the user reads names the file that stayed locked.
TEST_F(SharedFileChangeTest, TheBusyNoticeNamesTheFile) {
    EXPECT_EQ(
        SharedFileChange::busyNotice("The change was not saved", "/home/a/Schedules"),
        "The change was not saved, as another program kept the file \"/home/a/Schedules\" locked. Please "
        "try again in a moment.");
}

} // namespace
