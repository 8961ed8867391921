/*
 * Prints the end of a merge comparison and turns its verdict into an exit status. That status
 * rests on the masters alone: a missed time goal is printed but still returns 0.
 */
#include "ShellMergeReport.h"

#include "RatioLine.h"

#include <cstdio>

int ShellMergeReport::print(const char* shellLabel, double oursSeconds, double shellSeconds,
                            const MasterDigest& ours, const MasterDigest& shell, bool rowsRight) {
    std::printf("  %s %8.3f s\n", shellLabel, shellSeconds);
    RatioLine("shell").ratio(oursSeconds, shellSeconds).goal(1.50).print();
    // Equal masters are not enough, as both could lack the same rows; rowsRight covers that.
    const bool same = ours == shell && rowsRight;
    std::printf("  masters after the merge: %lld rows, %s\n", static_cast<long long>(ours.rows()),
                same ? "identical on both sides" : "DIFFERENT");
    return same ? 0 : 1;
}
