#pragma once

#include <optional>

// The shortest of a side's rounds, none until one has been timed.
class BestTime {
public:
    void add(double seconds);
    bool known() const { return mSeconds.has_value(); }
    double seconds() const { return *mSeconds; }

private:
    std::optional<double> mSeconds;
};
