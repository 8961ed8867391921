/*
 * Stretches test time-outs by a factor read from the environment on each call.
 */
#include "TestTime.h"

#include <QtGlobal>

#include <limits>

namespace TestTime {

int scale() {
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("NORVANE_TEST_TIME_SCALE", &ok);
    return ok && factor >= 1 ? factor : 1;
}

int scaled(int milliseconds) {
    // Multiplied in 64 bits and then capped, since 60000 at a factor of 40000 would overflow an
    // int.
    const qint64 stretched = qint64(milliseconds) * scale();
    return int(qMin<qint64>(stretched, std::numeric_limits<int>::max()));
}

} // namespace TestTime
