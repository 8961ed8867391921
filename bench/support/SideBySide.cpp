/*
 * Prints two sides' best times in aligned columns, then their ratios. Call print() only after
 * bothRan() gave true, because the times come from optionals that stay empty until a round is
 * timed. The rounds are held by reference: they must outlive this object, and rounds timed after
 * its construction count too.
 */
#include "SideBySide.h"

#include "BestRound.h"
#include "RatioLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SideBySide::SideBySide(const char* bench, const BestRound& ours, const BestRound& plain)
    : mBench(bench), mOurs(ours), mPlain(plain) {}

bool SideBySide::bothRan() const {
    if (mOurs.elapsed().known() && mPlain.elapsed().known())
        return true;
    RatioLine::printMissingSide(mBench);
    return false;
}

void SideBySide::print(const char* oursLabel, const char* plainLabel, double goal) const {
    // The longer label sets the column width, so that the times line up under each other.
    const int width = static_cast<int>(std::max(std::strlen(oursLabel), std::strlen(plainLabel)));
    for (const auto& [label, round] : {std::pair{oursLabel, &mOurs}, std::pair{plainLabel, &mPlain}})
        std::printf("  %-*s %8.3f s elapsed, %8.3f s processor\n", width, label, round->elapsed().seconds(),
                    round->processor().seconds());
    // The goal follows the elapsed ratio and so judges that one; the processor ratio is only
    // shown.
    RatioLine("plain")
        .ratio(mOurs.elapsed().seconds(), mPlain.elapsed().seconds(), "elapsed")
        .goal(goal)
        .ratio(mOurs.processor().seconds(), mPlain.processor().seconds(), "processor")
        .print();
}
