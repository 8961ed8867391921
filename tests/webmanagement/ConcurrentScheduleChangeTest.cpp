/*
 * Runs schedule changes for alice through the handler while a child process rewrites bob's job and
 * preferences in the same two files. Both sides write numbers that only grow, so a stale copy
 * written back shows up as a number that went down. After each set the test reads both files; at
 * the end it checks the last value of each side.
 */
#include "HandlerWorld.h"

#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TestChild.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// The other program's round as the two files hold it; -1 for none.
struct OtherRounds {
    // Below the first round, 0, so a missing entry can be told from round 0 and any first value
    // passes the comparison.
    int job = -1;
    int entry = -1;
};

OtherRounds otherRounds() {
    OtherRounds rounds;
    for (const NorvaneScheduleItem& item : SchedulesArchive::read())
        if (item.username() == "bob-storage" && item.emailids().endsWith("@round.test"))
            rounds.job = item.emailids().section('@', 0, 0).toInt();
    const QVariantMap bob = PropertyList::readDictionary(UserDefaults::path()).value("bob-storage").toMap();
    if (bob.contains("Round"))
        rounds.entry = bob.value("Round").toInt();
    return rounds;
}

QString aliceAddresses() {
    for (const NorvaneScheduleItem& item : SchedulesArchive::read())
        if (item.norvaneUserName() == "alice")
            return item.emailids();
    return QString();
}

// The site changes one account's job while another program changes another account's job and
// preferences in the same two files: neither loses a change to the other.
TEST(ConcurrentScheduleChange, TheSitesChangeAndAnotherProgramsChangesAreAllKept) {
    HandlerWorld world;
    NorvaneScheduleItem bob;
    bob.setUsername("bob-storage");
    bob.setNorvaneUserName("bob");
    // Both accounts are on disk before the child starts, so each side changes existing files.
    ASSERT_TRUE(SchedulesArchive::write({bob}));
    ASSERT_TRUE(PropertyList::write(UserDefaults::path(),
                                    QVariantMap{{"alice", QVariantMap{}}, {"bob-storage", QVariantMap{}}}));

    TestChild writer(QStringLiteral(NORVANE_TEST_SCHEDULE_WRITER), {"writer", "bob-storage", "200"});
    ASSERT_TRUE(writer.started());
    OtherRounds seen;
    int sets = 0;
    // Goes on for as long as the child writes, and for at least 20 sets should it finish early.
    while (writer.isRunning() || sets < 20) {
        const QString addresses = QString("n%1@x.test").arg(sets);
        // The cut-off alternates, a time on even sets and "0" on odd ones, so the preferences
        // change at each set too.
        const QMap<QString, QString> schedule = {{"STATUS", "1"},
                                                 {"MAILIDS", addresses},
                                                 {"CUTOFFTIME", sets % 2 ? "0" : "9:00:00 PM"},
                                                 {"FREQUENCY", "12-14-2026 09:30:00"},
                                                 {"SCHSELDAY", "135"}};
        ASSERT_EQ(world.body("SET_SCHEDULEJOB", {}, schedule), "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>");
        ASSERT_EQ(aliceAddresses(), addresses);
        const OtherRounds now = otherRounds();
        ASSERT_GE(now.job, seen.job) << "the other program's job went back after set " << sets;
        ASSERT_GE(now.entry, seen.entry) << "the other program's entry went back after set " << sets;
        seen = now;
        ++sets;
    }
    const std::optional<int> status = writer.waitForEnd();
    // The child must have exited by itself; its exit status means nothing after a signal.
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "3: the other program found a change of its own lost";
    // 200 rounds counted from 0 end at 199.
    EXPECT_EQ(otherRounds().job, 199);
    EXPECT_EQ(otherRounds().entry, 199);
    // The last set has number sets - 1: after 20 sets that is n19, an odd one, so the cut-off must
    // be off.
    EXPECT_EQ(aliceAddresses(), QString("n%1@x.test").arg(sets - 1));
    const QVariantMap alice = PropertyList::readDictionary(UserDefaults::path()).value("alice").toMap();
    EXPECT_EQ(alice.value("EnableCutoffTimeKey").toBool(), (sets - 1) % 2 == 0);
}

} // namespace
