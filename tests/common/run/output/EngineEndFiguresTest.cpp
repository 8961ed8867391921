#include "EngineEndFigures.h"

#include "Clock.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "ProgressWindowState.h"
#include "RunOutputState.h"
#include "RunProfile.h"

#include <gtest/gtest.h>

#include <optional>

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

// The daemon's remaining time where it differs from the application's, and the estimate it keeps.
struct DaemonEstimate {
    QString text;
    qint32 kept;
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
    // None: the daemon shows the same remaining time and keeps the earlier estimate.
    std::optional<DaemonEstimate> daemon;
};

// Engine one sent 2 MiB of this list and 1 MiB before it, 0.5 MiB of them skipped as in sync;
// engine two sent 0.5 MiB: with the in-sync files counted as done, 4 MiB of 8 are done, 3 MiB
// were moved in 96 s (32768 bytes a second, the status line's 256 Kb/s), and the 4 MiB still to
// move take 128 s.
const Counters kHalfOne{2 * kMiB, 1 * kMiB, 0.5 * kMiB, 0};
const Counters kHalfTwo{0.5 * kMiB, 0, 0, 0};
const QString kEarlierStatus = " Calculating ...";

const EndCase kCases[] = {
    {"half of a known set, no rate stored yet: the status line gives the rate the run moved",
     kHalfOne,
     kHalfTwo,
     0.5 * kMiB,
     quint64(8 * kMiB),
     {},
     "50.00%",
     50,
     "4 MB out of 8 MB (256 Kb/s)",
     "00:02:08",
     false,
     std::nullopt},
    {"half of a known set after one rate: the tool's sample does not change the rate",
     kHalfOne,
     kHalfTwo,
     0.5 * kMiB,
     quint64(8 * kMiB),
     {"1.00MB/s"},
     "50.00%",
     50,
     "4 MB out of 8 MB (256 Kb/s)",
     "00:02:08",
     false,
     std::nullopt},
    // The application counts the bytes left from 2147483648 as well; the daemon guesses them
    // from the run's age, 10000000 + 96 / 100 + 96 / 30 seconds' worth, keeps the guess and adds
    // the 3 MiB moved: 13145731 bytes at 32768 a second.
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
     DaemonEstimate{"00:06:41", 10000003}},
    // 7 MiB of the 8 shown were moved: 76458.67 bytes a second.
    {"counters past the set's size show it whole, with nothing left to move",
     {9 * kMiB, 0, 0.5 * kMiB, 0},
     {},
     0.5 * kMiB,
     quint64(8 * kMiB),
     {},
     "100.00%",
     100,
     "8 MB out of 8 MB (597.33 Kb/s)",
     "00:00:01",
     true,
     std::nullopt},
    // Nothing moved: a rate of 0 is shown as the program's floor of 51200 bits.
    {"a set found wholly in sync is done in full at the end, though nothing was moved",
     {4 * kMiB, 0, 4 * kMiB, 0},
     {},
     4 * kMiB,
     quint64(4 * kMiB),
     {},
     "100.00%",
     100,
     "4 MB out of 4 MB (50 Kb/s)",
     "00:00:01",
     true,
     std::nullopt},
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
                EngineEndFigures(&one, &two, output, profile.profile.engineEndProgress).show(shown);

            const bool ownEstimate = !profile.application && c.daemon;
            EXPECT_EQ(shown.progressText, c.progressText);
            EXPECT_EQ(shown.level, c.level);
            EXPECT_EQ(shown.transferStatus, c.transferStatus);
            EXPECT_EQ(shown.estimatedTime, ownEstimate ? c.daemon->text : c.estimatedTime);
            EXPECT_EQ(figures.isComplete(), c.complete);
            EXPECT_EQ(output.mTransferSpeedValueArray, c.samples) << "an end stores no rate";
            EXPECT_EQ(output.transferSpeedAddCounter, c.samples.size());
            EXPECT_EQ(output.mEstimatedTimeRequired, ownEstimate ? c.daemon->kept : 7);
        }
    }
    Clock::setFixedNow(QDateTime());
    Extention::setTotalSizeValue(0);
}

// An estimate of more than 47 hours is capped, and the cap kept for the run's next record: at an
// engine's end both programs show the cap's hours with the minutes and seconds computed. A young
// run's cap is a minute, an older one's 47 hours less a hundredth of its age, and a run older
// than that keeps the estimate it computed. A missing engine counts nothing.
TEST(EngineEndFigures, ACappedEstimateIsKeptForTheNextRecord) {
    const struct {
        const char* name;
        RunProfile profile;
    } profiles[] = {
        {"application", RunProfile::application()},
        {"daemon", RunProfile::daemon()},
    };
    // A byte a second against a gigabyte: all but the bytes sent are still needed, in as many
    // seconds.
    const struct {
        int elapsed;
        QString estimatedTime;
        qint32 kept;
        QString progressText;
    } ages[] = {
        {10, "00:36:54", 60, "0.00%"},
        {kElapsedSeconds, "47:35:28", 169200, "0.00%"},
        {200000, "298206:03:44", 1073541824, "0.02%"},
    };
    const QDateTime start(QDate(2026, 3, 10), QTime(9, 0));
    Extention::setTotalSizeValue(0);
    for (const auto& profile : profiles) {
        for (const auto& age : ages) {
            SCOPED_TRACE(std::string(profile.name) + ", after " + std::to_string(age.elapsed) + " s");
            Clock::setFixedNow(start.addSecs(age.elapsed));
            NorvaneProcessLib one(nullptr);
            one.setCumulativeSizeForSession(age.elapsed);
            RunOutputState output;
            output.mTotalSize = quint64(1024 * kMiB);
            output.mElapsedTimerStartDate = start;
            ProgressWindowState shown;

            EngineEndFigures(&one, nullptr, output, profile.profile.engineEndProgress).show(shown);

            EXPECT_EQ(output.mEstimatedTimeRequired, age.kept);
            EXPECT_EQ(shown.estimatedTime, age.estimatedTime);
            EXPECT_EQ(shown.progressText, age.progressText);
        }
    }
    Clock::setFixedNow(QDateTime());
}

} // namespace
