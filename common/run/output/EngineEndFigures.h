#pragma once

#include "ProgressFigures.h"

class NorvaneProcessLib;
struct ProgressWindowState;
struct RunOutputState;

// The progress window's figures as an engine's end recomputes them, from the run's counters
// alone: no progress line comes with an end, so no file's size raises the total and no rate is
// stored. From an end on, the files found in sync count as done in full, whichever engine's list
// held them. The status line is refreshed from the rates stored so far, once the run's size is
// known; the remaining time's estimate is kept for the run's next record. Both programs show an
// engine's end this way, each under its own rules.
class EngineEndFigures {
public:
    // Missing engines count nothing.
    EngineEndFigures(const NorvaneProcessLib* engineOne, const NorvaneProcessLib* engineTwo,
                     RunOutputState& output, const ProgressFigures::Rules& rules);

    // Puts the figures into the window's state and gives them.
    ProgressFigures show(ProgressWindowState& shown) const;

private:
    const NorvaneProcessLib* mEngineOne;
    const NorvaneProcessLib* mEngineTwo;
    RunOutputState& mOutput;
    ProgressFigures::Rules mRules;
};
