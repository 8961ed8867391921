#include "EngineEndFigures.h"

#include "Clock.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "ProgressWindowState.h"
#include "RunOutputState.h"
#include "RunProfile.h"

#include <gtest/gtest.h>

namespace {

constexpr double kMiB = 1048576.0;
// The run has gone on this long at each end below.
constexpr int kElapsedSeconds = 96;

// Bytes sent and skipped in the engine's current list and in its lists before.
struct Counters {
    double sent = 0;
    double sentBefore = 0;
    double skipped = 0;
    double skippedBefore = 0;

    void putInto(NorvaneProcessLib& engine) const {
        engine.setCumulativeSizeForSession(sent);
        engine.setCumulativeSizeTillPrevSession(sentBefore);
        engine.setCumalativeIncrimaentalSkipSize(skipped);
        engine.SetCumulativeIncrimaentalSkipSizeTillPrevSession(skippedBefore);
    }
};

struct EndCase {
    const char* name;
    Counters engineOne;
    Counters engineTwo;
    // Bytes of the files found in sync; the tool counts them as sent and skipped too.
    double inSync;
    // The set's size; 0 while unknown.
    quint64 totalSize;
    // The rates the run's records stored before the end.
    QStringList samples;
    // The window after the end. The status line stays as it was when none is due.
    QString progressText;
    int level;
    QString transferStatus;
    QString estimatedTime;
    bool complete;
    // The daemon's figures are the same; its estimate against an unknown total is its own.
    bool daemonToo;
};

// Engine one sent 2 MiB of this list and 1 MiB before it, 0.5 MiB of them skipped as in sync;
// engine two sent 0.5 MiB: with the in-sync files counted as done, 4 MiB of 8 are done, 3 MiB
// were moved in 96 s (32768 bytes a second), and the 4 MiB still to move take 128 s.
const Counters kHalfOne{2 * kMiB, 1 * kMiB, 0.5 * kMiB, 0};
const Counters kHalfTwo{0.5 * kMiB, 0, 0, 0};
const QString kEarlierStatus = " Calculating ...";

const EndCase kCases[] = {
    {"half of a known set, no rate stored yet: the average counts 512000 bytes over ten slots",
     kHalfOne,
     kHalfTwo,
     0.5 * kMiB,
     quint64(8 * kMiB),
     {},
     "50.00%",
     50,
     "4 MB out of 8 MB (400 Kb/s)",
     "00:02:08",
     false,
     true},
    {"half of a known set after one rate: its average is the sample over ten slots",
     kHalfOne,
     kHalfTwo,
     0.5 * kMiB,
     quint64(8 * kMiB),
     {"1.00MB/s"},
     "50.00%",
     50,
     "4 MB out of 8 MB (819.2 Kb/s)",
     "00:02:08",
     false,
     true},
    {"an unknown set is measured against 2147483648 bytes, and no status line is due",
     kHalfOne,
     kHalfTwo,
     0.5 * kMiB,
     0,
     {"1.00MB/s"},
     "0.20%",
     0,
     kEarlierStatus,
     "18:10:08",
     false,
     false},
    {"counters past the set's size show it whole, with nothing left to move",
     {9 * kMiB, 0, 0.5 * kMiB, 0},
     {},
     0.5 * kMiB,
     quint64(8 * kMiB),
     {},
     "100.00%",
     100,
     "8 MB out of 8 MB (400 Kb/s)",
     "00:00:01",
     true,
     true},
    {"a set found wholly in sync is done in full at the end, though nothing was moved",
     {4 * kMiB, 0, 4 * kMiB, 0},
     {},
     4 * kMiB,
     quint64(4 * kMiB),
     {},
     "100.00%",
     100,
     "4 MB out of 4 MB (400 Kb/s)",
     "00:00:01",
     true,
     true},
};

struct ProfileCase {
    const char* name;
    RunProfile profile;
    bool application;
};

// An engine's end, with no progress line, shows the run's figures from the counters alone: the
// files in sync count as done in full, no rate is stored, and the estimate is kept for the next
// record. Both programs show it alike.
TEST(EngineEndFigures, AnEngineEndShowsTheFiguresOfTheCountersAlone) {
    const ProfileCase profiles[] = {
        {"application", RunProfile::application(), true},
        {"daemon", RunProfile::daemon(), false},
    };
    const QDateTime start(QDate(2026, 3, 10), QTime(9, 0));
    Clock::setFixedNow(start.addSecs(kElapsedSeconds));
    for (const ProfileCase& profile : profiles) {
        for (const EndCase& c : kCases) {
            if (!profile.application && !c.daemonToo)
                continue;
            SCOPED_TRACE(std::string(profile.name) + ": " + c.name);
            NorvaneProcessLib one(nullptr);
            NorvaneProcessLib two(nullptr);
            c.engineOne.putInto(one);
            c.engineTwo.putInto(two);
            Extention::setTotalSizeValue(c.inSync);
            RunOutputState output;
            output.mTotalSize = c.totalSize;
            output.mElapsedTimerStartDate = start;
            output.mTransferSpeedValueArray = c.samples;
            output.transferSpeedAddCounter = int(c.samples.size());
            output.mEstimatedTimeRequired = 7;
            ProgressWindowState shown;
            shown.transferStatus = kEarlierStatus;

            const ProgressFigures figures =
                EngineEndFigures(&one, &two, output, profile.profile.progress).show(shown);

            EXPECT_EQ(shown.progressText, c.progressText);
            EXPECT_EQ(shown.level, c.level);
            EXPECT_EQ(shown.transferStatus, c.transferStatus);
            EXPECT_EQ(shown.estimatedTime, c.estimatedTime);
            EXPECT_EQ(figures.isComplete(), c.complete);
            EXPECT_EQ(output.mTransferSpeedValueArray, c.samples) << "an end stores no rate";
            EXPECT_EQ(output.transferSpeedAddCounter, c.samples.size());
            EXPECT_EQ(output.mEstimatedTimeRequired, 7) << "no estimate was capped or guessed";
        }
    }
    Clock::setFixedNow(QDateTime());
    Extention::setTotalSizeValue(0);
}

// An estimate of more than 47 hours is capped, and the cap kept for the run's next record: the
// application shows the cap's hours with the minutes and seconds computed, the daemon the cap
// itself. A missing engine counts nothing.
TEST(EngineEndFigures, ACappedEstimateIsKeptForTheNextRecord) {
    const struct {
        const char* name;
        RunProfile profile;
        QString estimatedTime;
    } profiles[] = {
        {"application", RunProfile::application(), "47:35:28"},
        {"daemon", RunProfile::daemon(), "47:00:00"},
    };
    const QDateTime start(QDate(2026, 3, 10), QTime(9, 0));
    Clock::setFixedNow(start.addSecs(kElapsedSeconds));
    Extention::setTotalSizeValue(0);
    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.name);
        NorvaneProcessLib one(nullptr);
        // 96 bytes in 96 s against a gigabyte: 1073741728 s still needed, capped at 169200 s
        // less a hundredth of the run's age in whole seconds.
        one.setCumulativeSizeForSession(96);
        RunOutputState output;
        output.mTotalSize = quint64(1024 * kMiB);
        output.mElapsedTimerStartDate = start;
        ProgressWindowState shown;

        EngineEndFigures(&one, nullptr, output, profile.profile.progress).show(shown);

        EXPECT_EQ(output.mEstimatedTimeRequired, 169200);
        EXPECT_EQ(shown.estimatedTime, profile.estimatedTime);
        EXPECT_EQ(shown.progressText, "0.00%");
    }
    Clock::setFixedNow(QDateTime());
}

} // namespace
