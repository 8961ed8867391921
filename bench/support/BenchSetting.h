#pragma once

// A count a benchmark takes from its environment, so that a short run can check a program.
class BenchSetting {
public:
    // The positive whole number in the variable, or the fallback when it is unset or not one.
    static int intOr(const char* name, int fallback);
};
