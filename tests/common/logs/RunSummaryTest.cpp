// The count lines that end a run, against the expected session text and session file kept in
// tests/common/logs/golden: each case of the table is a block headed by its name.
#include "RunSummary.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Counters = RunSummary::Counters;
using Operation = RunSummary::Operation;

struct Case {
    const char* name;
    Counters counters;
};

// Fields that are not parameters keep their defaults. Enumeration is marked complete here, so a
// case about an unfinished enumeration has to switch that off again after the call.
Counters counts(Operation operation, int total, int success, int failure, int inSync) {
    Counters counters;
    counters.operation = operation;
    counters.totalFileCount = total;
    counters.successCount = success;
    counters.failureCount = failure;
    counters.fileInSyncCount = inSync;
    counters.filesEnumerationComplete = true;
    return counters;
}

QList<Case> cases() {
    QList<Case> table;
    table.append({"backup, all transferred or in sync", counts(Operation::Backup, 10, 7, 3, 3)});
    table.append({"backup, some not transferred", counts(Operation::Backup, 10, 5, 1, 2)});
    table.append({"restore", counts(Operation::Restore, 12, 9, 3, 0)});
    Counters notEnumerated = counts(Operation::Restore, 12, 0, 0, 0);
    notEnumerated.filesEnumerationComplete = false;
    table.append({"restore, enumeration not complete", notEnumerated});
    // The failed verifications are a field of their own beside the 8 successes; the failure
    // argument stays 0, so a failure shown in the expected lines has to come from
    // verificationFailedCount.
    Counters verification = counts(Operation::Backup, 10, 8, 0, 0);
    verification.verificationFailedCount = 2;
    table.append({"backup, failed verification", verification});
    table.append({"backup, negative counters", counts(Operation::Backup, -5, -1, -2, -3)});
    table.append({"backup, counters above the total", counts(Operation::Backup, 10, 15, 12, 11)});
    Counters maintenance = counts(Operation::Backup, 10, 4, 6, 0);
    maintenance.accountUnderMaintenance = true;
    table.append({"backup, account under maintenance", maintenance});
    Counters leftOut = counts(Operation::Backup, 4, 4, 0, 0);
    // The second path holds a line feed, which the expected lines pin down for both forms of the
    // text.
    leftOut.skippedFiles = {"/home/alice/App.bundle/Contents/a", "/home/alice/App.bundle/two\nlines"};
    leftOut.skippedLinks = {"/home/alice/link"};
    leftOut.skippedSpecialFiles = {"/home/alice/pipe", "/home/alice/.socket"};
    leftOut.filesExcluded = true;
    table.append({"backup, skipped and excluded files", leftOut});
    Counters throttled = counts(Operation::Backup, 3, 3, 0, 0);
    throttled.bandwidthThrottle = {{"30", "80"}};
    table.append({"backup, throttled", throttled});
    Counters restoreThrottled = counts(Operation::Restore, 3, 3, 0, 0);
    restoreThrottled.bandwidthThrottle = {{"30", "80"}};
    table.append({"restore, throttled", restoreThrottled});
    Counters tooLarge = counts(Operation::Backup, 1, 1, 0, 0);
    tooLarge.filesTooLarge = {"/home/alice/disk.raw", "/home/alice/film.mov"};
    table.append({"continuous backup, files too large", tooLarge});
    return table;
}

// Every case as its heading and its lines, one form of each line.
QString rendered(QString RunSummary::Line::*form) {
    QString text;
    for (const Case& c : cases()) {
        text += QString("== %1 ==\n").arg(c.name);
        const RunSummary summary = RunSummary::logFileTransferCounts(c.counters);
        // The pointer to member picks which form of the line is read, so one loop serves both
        // comparisons and the two texts come from the same cases in the same order.
        for (const RunSummary::Line& line : summary.lines())
            text += line.*form + '\n';
    }
    return text;
}

// A file that does not open is recorded as a failure but does not end the test. The text is then
// empty, and as the rendered text holds at least the headings, the comparison fails as well.
QString golden(const QString& name) {
    QFile file(QStringLiteral(NORVANE_MODEL_GOLDEN) + '/' + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(RunSummary, TheSessionTextAndTheSessionFileHoldTheExpectedLines) {
    EXPECT_EQ(rendered(&RunSummary::Line::sessionText), golden("run-summary.session-text.txt"));
    EXPECT_EQ(rendered(&RunSummary::Line::sessionFile), golden("run-summary.session-file.txt"));
}

// The reports after the lines read the counts as the lines settled them: none of them is ever
// negative, and a failure count that the other counts leave no room for is none.
TEST(RunSummary, TheSettledCountsAreNeverNegative) {
    struct Settled {
        Counters given;
        int total;
        int success;
        int failure;
        int inSync;
    };
    Counters verification = counts(Operation::Backup, 10, 8, 1, 0);
    verification.verificationFailedCount = 2;
    // In each row the expected failure count is total minus success minus in-sync, with zero as
    // the floor, whatever failure count was given. For the restore that is 10 - 5 - 0 = 5 instead
    // of the given 4; for 10, 9, 1, 3 it would be -2 and becomes 0. The failed verifications come
    // off the successes first: 8 - 2 = 6, which leaves 10 - 6 = 4 failures.
    const Settled table[] = {
        {counts(Operation::Backup, -5, -1, -2, -3), 0, 0, 0, 0},
        {counts(Operation::Backup, 10, 15, 3, 0), 10, 10, 0, 0},
        {counts(Operation::Backup, 10, 9, 1, 3), 10, 9, 0, 3},
        {counts(Operation::Backup, 10, 7, 3, 3), 10, 7, 0, 3},
        {counts(Operation::Restore, 10, 5, 4, 0), 10, 5, 5, 0},
        {verification, 10, 6, 4, 0},
    };
    for (const Settled& s : table) {
        // The counts are read back from the summary, since the counters handed in are const and
        // stay as given.
        const Counters settled = RunSummary::logFileTransferCounts(s.given).counters();
        EXPECT_EQ(settled.totalFileCount, s.total);
        EXPECT_EQ(settled.successCount, s.success);
        // The given total and success counts tell which row failed, as the rows have no names.
        EXPECT_EQ(settled.failureCount, s.failure) << s.given.totalFileCount << "/" << s.given.successCount;
        EXPECT_EQ(settled.fileInSyncCount, s.inSync);
    }
}
