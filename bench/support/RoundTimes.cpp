/*
 * Takes the shortest, middle and longest of the recorded times; there must be at least one, so ask
 * known() first.
 */
#include "RoundTimes.h"

#include <algorithm>

double RoundTimes::best() const {
    return *std::min_element(mSeconds.cbegin(), mSeconds.cend());
}

double RoundTimes::median() const {
    // A copy is sorted, which leaves the rounds in the order they were timed.
    QList<double> sorted = mSeconds;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype middle = sorted.size() / 2;
    // An even count has no middle round: 1, 2, 4 and 9 give (2 + 4) / 2 = 3.
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double RoundTimes::worst() const {
    return *std::max_element(mSeconds.cbegin(), mSeconds.cend());
}
