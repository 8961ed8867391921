#pragma once

#include <QDateTime>

#include <memory>

class NVSizeCalculator;
class TSSizeCalculationDelegate;

// The size requests the other programs make between runs through the request flag and a user's
// size list (see TSSizeCalculationDelegate): the 10-second tick looks at the flag, and the
// background calculator measures the entries still unknown. Main thread; the measuring runs on
// the calculator's worker.
class BackgroundSizeRequests {
public:
    BackgroundSizeRequests();
    ~BackgroundSizeRequests();

    // A flag naming a user asks for the sizes of that user's list entries still marked "--".
    void backupSetDidChange();
    // Start-up: a request that was being served is asked again.
    void reStartSizeCalacualtion();
    void unscheduleSizeCalculation();
    // The background calculator, made on first use.
    NVSizeCalculator& backgroundSizeCalculator();

private:
    // Declared first, so that it outlives the calculator's worker.
    std::unique_ptr<TSSizeCalculationDelegate> mDelegate;
    std::unique_ptr<NVSizeCalculator> mCalculator;
    QDateTime mPreviousSizeCalculatedTime;
};
