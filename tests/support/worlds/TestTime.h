#pragma once

// Time-outs of the tests are safety nets for an event that does not come, not guesses of how long
// the work takes. The test command sets NORVANE_TEST_TIME_SCALE from the machine it runs on (its
// cores, its load, the sanitizers), and every safety net is stretched by it.
namespace TestTime {

// The factor (1 when unset or not a number of at least 1).
int scale();
// A time-out of the given milliseconds on this machine.
int scaled(int milliseconds);

} // namespace TestTime
