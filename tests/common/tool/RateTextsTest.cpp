/*
 * Checks the two texts RateTexts makes from a printed transfer rate, the speed and the time one
 * gigabyte takes, row by row against a single table.
 */
#include "RateTexts.h"

#include <gtest/gtest.h>

namespace {

struct RateCase {
    const char* rate;
    std::optional<QString> speed;
    std::optional<QString> time;
};

TEST(RateTexts, TheSpeedAndTheTimePerGigabyteFollowTheRate) {
    // A gigabyte counts as 1048576 kB, so 1024.00kB/s needs 1024 seconds, shown as 17 mins 4 sec.
    // A text with no number or without "/s" must give no value, not an empty text.
    const QList<RateCase> cases = {
        {"0.00kB/s", QString("8.00 Kb/sec"), QString("291 hours 16 mins")},
        {"-3.00kB/s", QString("8.00 Kb/sec"), QString("291 hours 16 mins")},
        {"1024.00kB/s", QString("8192.00 Kb/sec"), QString("17 mins 4 sec")},
        {"4096.00MB/s", QString("32768.00 Kb/sec"), QString("4 mins 16 sec")},
        {"1048576.00kB/s", QString("8388608.00 Kb/sec"), QString("1 sec")},
        {"291.27kB/s", QString("2330.16 Kb/sec"), QString("1 hours")},
        {"8738.13kB/s", QString("69905.04 Kb/sec"), QString("2 mins")},
        {"kB/s", std::nullopt, std::nullopt},
        {"1kB", std::nullopt, std::nullopt},
        {"fastkB/s", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const RateCase& test : cases) {
        EXPECT_EQ(RateTexts::speedText(test.rate), test.speed) << test.rate;
        EXPECT_EQ(RateTexts::timePerGigabyte(test.rate), test.time) << test.rate;
    }
}

} // namespace
