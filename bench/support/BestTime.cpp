/*
 * Keeps a running minimum, for which the first time is taken as it is.
 */
#include "BestTime.h"

#include <algorithm>

void BestTime::add(double seconds) {
    mSeconds = mSeconds ? std::min(*mSeconds, seconds) : seconds;
}
