#pragma once

#include "StandinStorage.h"

#include <QList>
#include <QStringList>

// The argument vector of every run of the transfer-tool stand-in, kept in the storage folder
// ("tool-runs/", one property list per run) so that a test can compare what the system asked
// for with the vector it means to send. Only paths stand for keys and passwords there.
class ToolRunRecord {
public:
    static void record(const StandinStorage& storage, const QString& program, const QStringList& arguments);
    // Oldest first: each run's program name followed by its arguments.
    static QList<QStringList> all(const StandinStorage& storage);
};
