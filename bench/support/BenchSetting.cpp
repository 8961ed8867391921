/*
 * Qt reads an unset or unparsable variable as 0, so one test for a positive value covers both.
 */
#include "BenchSetting.h"

#include <QtGlobal>

int BenchSetting::intOr(const char* name, int fallback) {
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}
