/*
 * Copies a trace log to a path taken from the environment.
 */
#include "KeptTrace.h"

#include <QFile>

void KeptTrace::keep(const QString& tracePath) {
    const QString copy = qEnvironmentVariable("NV_BENCH_KEEP_TRACE");
    if (copy.isEmpty())
        return;
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(copy);
    QFile::copy(tracePath, copy);
}
