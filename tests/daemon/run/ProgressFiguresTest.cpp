/*
 * Checks the arithmetic that turns the byte counters of two engines, a total size and the elapsed
 * seconds into a percentage, a status line, a speed and a remaining time. Most tests fill a plain
 * Input, build a ProgressFigures from it and read the results, with tables of named cases for the
 * edges. The speed functions are static and work on a list of text samples that the caller owns
 * along with its counter. Sizes and rates are in steps of 1024 throughout, and a total of 0 stands
 * for an unknown one.
 */
#include "ProgressFigures.h"
#include "NorvaneProcessLib.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Counters = ProgressFigures::EngineCounters;
using Input = ProgressFigures::Input;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Sets just one done counter and the total. The other counters stay at their defaults, which the
// expected figures take to be zero.
Input doneOf(double engineOneSession, quint64 total) {
    Input input;
    input.engineOne.sizeForSession = engineOneSession;
    input.totalSize = total;
    return input;
}

// The done value is in bytes and is cut off at the total: 5000 done of 4000 is expected as 4000,
// with the run complete.
struct PercentCase {
    const char* name;
    Input input;
    QString text;
    bool complete;
    double done;
};

TEST(ProgressFigures, PercentCountsEveryEngineCounterAgainstTheKnownOrAssumedTotal) {
    Input everyPart;
    // The done counters are 1, 4, 2, 8 and 16, distinct powers of two, so one left out or counted
    // twice changes the sum of 31. 31 of 3100 is the expected 1.00%. The four skip counters of
    // 1000 would push the run past its total if they were counted.
    everyPart.engineOne = {1, 4, 1000, 1000};
    everyPart.engineTwo = {2, 8, 1000, 1000};
    everyPart.engineOnePreviousSizeTemp = 16;
    everyPart.totalSize = 3100;
    const PercentCase cases[] = {
        {"each done counter once, skip counters not", everyPart, "1.00%", false, 31},
        {"a third of a known total", doneOf(1000, 3000), "33.33%", false, 1000},
        {"unknown total is 2 GiB", doneOf(kGiB, 0), "50.00%", false, kGiB},
        {"nothing done", doneOf(0, 0), "0.00%", false, 0},
        {"past the total", doneOf(5000, 4000), "100.00%", true, 4000},
        {"past the assumed total", doneOf(3 * kGiB, 0), "100.00%", true, 2 * kGiB},
    };
    for (const PercentCase& c : cases) {
        const ProgressFigures figures(c.input);
        EXPECT_EQ(figures.progressText(), c.text) << c.name;
        EXPECT_EQ(figures.isComplete(), c.complete) << c.name;
        EXPECT_DOUBLE_EQ(figures.doneSize(), c.done) << c.name;
        EXPECT_LE(figures.percent(), 100.0f) << c.name;
    }
}

// Sizes are shown in bytes but the speed in bits: 51200 bytes a second times 8 is 409600 bits, and
// divided by 1024 that is 400 Kb/s. 1572864 bytes are 1.5 times 1048576 and so read "1.5 MB".
TEST(ProgressFigures, StatusLineShowsDoneTotalAndSpeedOnlyWhenTheTotalIsKnown) {
    EXPECT_EQ(ProgressFigures(doneOf(1572864, 10485760)).transferStatusText(51200),
              QString("1.5 MB out of 10 MB (400 Kb/s)"));
    // Once complete the done size is the total, never more.
    EXPECT_EQ(ProgressFigures(doneOf(20 * 1048576.0, 10485760)).transferStatusText(1048576),
              QString("10 MB out of 10 MB (8 Mb/s)"));
    // Without a known total there is no line at all, not one with an assumed total, unlike the
    // percentage, which falls back on 2 GiB.
    EXPECT_EQ(ProgressFigures(doneOf(1572864, 0)).transferStatusText(51200), std::nullopt);
}

struct SpeedCase {
    const char* name;
    QStringList samples;
    double bytesPerSecond;
};

// The sum is divided by ten however few samples there are: "10kB/s" and "2MB/s" give (10240 +
// 2097152) / 10 = 210739.2. When nothing adds up to a rate, the answer is 51200 instead of zero.
TEST(ProgressFigures, AverageSpeedScalesEachSampleByItsUnitOverTenSlots) {
    // A sample is a number followed by its unit. The number may have leading blanks, a sign, a
    // point and an exponent, in ASCII only, and reading stops where it can no longer go on:
    // "1.2.3kB/s" counts as 1.2 and "2ekB/s" as 2. An unknown unit counts the previous sample's
    // value once more, so "2MB/s" followed by "700B/s" adds 2097152 twice.
    const SpeedCase cases[] = {
        {"no samples", {}, 51200},
        {"only zero rates", {"0.00kB/s", "0.00MB/s"}, 51200},
        {"kilobytes and megabytes", {"10kB/s", "2MB/s"}, (10240 + 2097152) / 10.0},
        {"gigabytes with decimals", {"1.5GB/s"}, 1.5 * kGiB / 10},
        {"an odd unit repeats the sample before it", {"2MB/s", "700B/s"}, 2 * 2097152 / 10.0},
        {"an odd first sample counts nothing", {"fast", "1kB/s"}, 1024 / 10.0},
        {"a unit without a number counts nothing", {"kB/s", "1kB/s"}, 1024 / 10.0},
        {"ten full slots", QStringList(10, "1MB/s"), 1048576},
        {"blanks before the number", {" \t1.5kB/s"}, 1536 / 10.0},
        {"a plus sign", {"+2kB/s"}, 2048 / 10.0},
        {"a minus sign", {"-1kB/s", "3kB/s"}, 2048 / 10.0},
        {"no digit before the point", {".5kB/s"}, 512 / 10.0},
        {"no digit after the point", {"5.kB/s"}, 5120 / 10.0},
        {"an exponent", {"1e1kB/s", "1.5E+1kB/s"}, (10240 + 15360) / 10.0},
        {"an exponent without digits is no exponent", {"2ekB/s"}, 2048 / 10.0},
        {"the number ends at its second point", {"1.2.3kB/s"}, 1.2 * 1024 / 10},
        {"digits of another script are no number", {"\u0661\u0662kB/s", "1\u0661kB/s"}, 1024 / 10.0},
        {"blanks of another script are no blanks", {"\u00a01kB/s"}, 51200},
    };
    for (const SpeedCase& c : cases)
        EXPECT_DOUBLE_EQ(ProgressFigures::calulateAverageTransferSpeed(c.samples), c.bytesPerSecond)
            << c.name;
}

// The slot is the counter modulo ten, and the counter itself runs on: the eleventh sample finds it
// at 10 and goes to slot 0. Samples are stored without the blanks and line end around them.
TEST(ProgressFigures, SpeedSamplesFillTenSlotsThenReplaceTheOldest) {
    QStringList samples;
    int counter = 0;
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(ProgressFigures::storeSpeedSample(samples, counter, QString(" %1kB/s\n").arg(i)),
                  (i - 1) % 10);
    EXPECT_EQ(counter, 12);
    ASSERT_EQ(samples.size(), 10);
    EXPECT_EQ(samples[0], "11kB/s");
    EXPECT_EQ(samples[1], "12kB/s");
    EXPECT_EQ(samples[2], "3kB/s");
    // After twelve samples the rates of 1 and 2 are gone, which leaves 75 kB in ten slots, or 7680
    // bytes a second.
    EXPECT_DOUBLE_EQ(ProgressFigures::calulateAverageTransferSpeed(samples),
                     (11 + 12 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10) * 1024 / 10.0);
}

struct RemainingCase {
    const char* name;
    Input input;
    QString text;
    qint32 estimate;
};

// 77 is a marker for the estimate handed in: a case that expects 77 back says that the calculation
// left the estimate alone.
Input running(double done, quint64 total, double elapsed) {
    Input input = doneOf(done, total);
    input.elapsedSeconds = elapsed;
    input.estimatedTimeRequired = 77;
    return input;
}

// The time is what is left divided by the rate so far. In the plain case 1000 bytes in 10 seconds
// make 100 a second, and the 9000 left take 90 seconds, shown as 00:01:30. Whatever the input, the
// shown time stays at one second or more.
TEST(ProgressFigures, RemainingTimeFollowsTheSpeedOfTheBytesMovedInThisRun) {
    Input skipped = running(3000, 10000, 10);
    skipped.engineOne.skipSize = 1000;
    skipped.engineTwo.skipSizeTillPrevSession = 1000;
    skipped.inSyncTotal = 2000;
    Input earlierList = running(1000, 10000, 5);
    earlierList.engineOnePreviousSizeTemp = 500;
    Input overtaken = running(900, 1000, 100);
    overtaken.inSyncTotal = 500;
    // Results above 47 hours (169200 seconds) are replaced while the run is young: one second less
    // than that after 100 seconds, one minute after 10. A run that has itself lasted longer than
    // 47 hours shows the real figure, held at the largest qint32, 2147483647 seconds, which reads
    // 596523:14:07. In these cases the estimate is overwritten too.
    const RemainingCase cases[] = {
        {"below one byte a second", running(5, 10000, 10), "00:00:01", 77},
        {"plain rate", running(1000, 10000, 10), "00:01:30", 77},
        // 1000 bytes moved in 10 s, 6000 to move of which 1000 are done.
        {"skipped and in-sync bytes are not moved", skipped, "00:00:50", 77},
        // 1000 bytes moved in 5 s, 9000 left.
        {"the earlier lists' in-sync total is not moved", earlierList, "00:00:45", 77},
        {"elapsed below one second counts as one", running(100, 1100, 0), "00:00:10", 77},
        {"moved more than there was to move", overtaken, "00:00:01", 77},
        {"more than 47 hours after 100 s", running(1000, 1000000000000, 100), "46:59:59", 169199},
        {"more than 47 hours in a young run", running(1000, 1000000000000, 10), "00:01:00", 60},
        {"more than 47 hours after 47 hours", running(200000, 400000, 200000), "55:33:20", 200000},
        {"too long for the counter", running(200000, 1000000000000000, 200000), "596523:14:07",
         std::numeric_limits<qint32>::max()},
        // Nothing counted to move: the estimate stands at ten million seconds and a little more.
        {"unknown total", running(1000, 0, 10), "27:46:50", 10000000},
    };
    for (const RemainingCase& c : cases) {
        const ProgressFigures::RemainingTime remaining = ProgressFigures(c.input).remainingTime();
        EXPECT_EQ(remaining.text, c.text) << c.name;
        EXPECT_EQ(remaining.estimatedTimeRequired, c.estimate) << c.name;
    }
}

// The fraction is cut off and not rounded, so 3725.9 shows 5 seconds and not 6. Hours may grow to
// three digits and do not roll over into days.
TEST(ProgressFigures, ElapsedTimeShowsWholeSecondsAndNeverANegativeTime) {
    EXPECT_EQ(ProgressFigures::elapsedTimeText(3725.9), "01:02:05");
    EXPECT_EQ(ProgressFigures::elapsedTimeText(360000), "100:00:00");
    EXPECT_EQ(ProgressFigures::elapsedTimeText(-5), "00:00:00");
}

// Each setter gets its own number, so two counters swapped on the way would show up in the order
// of the list. A null engine has to give zeros.
TEST(ProgressFigures, EngineCountersAreReadFromTheEngineOrZeroWithoutOne) {
    NorvaneProcessLib engine(nullptr);
    engine.setCumulativeSizeForSession(1);
    engine.setCumulativeSizeTillPrevSession(2);
    engine.setCumalativeIncrimaentalSkipSize(3);
    engine.SetCumulativeIncrimaentalSkipSizeTillPrevSession(4);
    const Counters read = Counters::of(&engine);
    EXPECT_EQ((QList<double>{read.sizeForSession, read.sizeTillPrevSession, read.skipSize,
                             read.skipSizeTillPrevSession}),
              (QList<double>{1, 2, 3, 4}));
    const Counters none = Counters::of(nullptr);
    EXPECT_EQ(none.sizeForSession + none.sizeTillPrevSession + none.skipSize + none.skipSizeTillPrevSession,
              0);
}

} // namespace
