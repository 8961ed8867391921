#include "ScheduleDispatchFixture.h"

// Clock and time-zone changes, and a job falling due during another run.

TEST_F(ScheduleDispatchTest, DueTestFollowsTheInstantNotTheZoneTheTimeWasWrittenIn) {
    // Written by a program in another zone: 12:40 at UTC+2 is 10:40 here, five minutes ago.
    const QDateTime elsewhere(QDate(2026, 3, 4), QTime(12, 40), Qt::OffsetFromUTC, 2 * 3600);
    ASSERT_EQ(elsewhere.secsTo(kNow), 300);
    store({job("alice", elsewhere, Daily)});
    acceptLogin();

    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    const std::optional<NorvaneScheduleItem> stored = storedJobOf("alice", Daily);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->scheduleTime(), elsewhere.addDays(1));
}

TEST_F(ScheduleDispatchTest, ClockSetBackOrForwardNeitherRunsAJobTwiceNorLosesIt) {
    store({job("alice", kNow.addSecs(-300), Daily)});
    acceptLogin();
    controller->readReferenceFile();
    const QDateTime next = storedJobOf("alice", Daily)->scheduleTime();
    ASSERT_EQ(next, kNow.addSecs(-300).addDays(1));

    // The clock goes back an hour: the job ran already and is a day ahead, so nothing is due.
    controller->gCurrentSchedule.reset();
    Clock::setFixedNow(kNow.addSecs(-3600));
    const ino_t before = archiveInode();
    controller->readReferenceFile();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(archiveInode(), before);

    // The clock jumps two days on: the missed run is not started, the job moves to its next day.
    Clock::setFixedNow(kNow.addDays(2).addSecs(3600));
    controller->readReferenceFile();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    const std::optional<NorvaneScheduleItem> moved = storedJobOf("alice", Daily);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->scheduleTime(), kNow.addSecs(-300).addDays(3));
    EXPECT_EQ(moved->status(), 0);
}

TEST_F(ScheduleDispatchTest, AJobFallingDueWhileAnotherRunsWaitsForItsEnd) {
    store({job("alice", kNow.addSecs(-60), Daily)});
    acceptLogin();
    controller->mISScheduleBackup = true;
    const ino_t before = archiveInode();

    controller->readReferenceFile();

    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(archiveInode(), before) << "nothing is touched while a run is under way";
    controller->mISScheduleBackup = false;
    controller->readReferenceFile();
    EXPECT_TRUE(controller->gCurrentSchedule.has_value()) << "still in its window once the other run ended";
}
