#pragma once

class BestRound;

// Our side's and the plain side's best rounds of one bench, timed in the same run, printed one
// line each and then as the ratios ours/plain against the goal.
class SideBySide {
public:
    SideBySide(const char* bench, const BestRound& ours, const BestRound& plain);

    // False, with the line that says so, when a side never ran: there is no ratio to give.
    bool bothRan() const;
    void print(const char* oursLabel, const char* plainLabel, double goal) const;

private:
    const char* mBench;
    const BestRound& mOurs;
    const BestRound& mPlain;
};
