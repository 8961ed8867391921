/*
 * Turns stored megabyte figures into the values the window shows and decides when the quota counts
 * as used up.
 */
#include "QuotaDisplay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUnknownTotal = 2048.0;
constexpr double kUsedUpMargin = 10.0;

} // namespace

QuotaDisplay QuotaDisplay::from(double totalMegabytes, double usedMegabytes) {
    QuotaDisplay display;
    display.total = totalMegabytes > 0 ? totalMegabytes : kUnknownTotal;
    display.used = usedMegabytes;
    const double share = display.used / display.total * 100.0;
    // 1843 of 2048 MB gives 89.99, which rounds to 90 and is critical; lround has no defined
    // result for a non-finite share, so that shows 0.
    display.percent =
        std::isfinite(share) ? static_cast<int>(std::min(100L, std::max(0L, std::lround(share)))) : 0;
    display.critical = display.percent >= kCriticalPercent;
    return display;
}

bool QuotaDisplay::isUsedUp(double totalMegabytes, double usedMegabytes) {
    // With a total of 5120 MB this turns true from 5110 MB used.
    return totalMegabytes <= std::max(0.0, usedMegabytes) + kUsedUpMargin;
}
