/*
 * Turns the timer's nanoseconds into milliseconds and keeps the fraction: 1500000 ns give 1.5.
 */
#include "Stopwatch.h"

double Stopwatch::milliseconds() const {
    return double(mTimer.nsecsElapsed()) / 1e6;
}
