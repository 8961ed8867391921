#pragma once

#include "ErrorRow.h"

// The error tables of the two engine kinds, with the daemon's and the application's columns.
struct ErrorTables {
    static const ErrorTable& classic();
    static const ErrorTable& orka();
    // The Orka tool's closing line after per-file failures: only what it printed before counts.
    static QString orkaSummaryKey();
};
