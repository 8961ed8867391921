#pragma once

#include "ToolVariant.h"

#include <QStringList>

// A run that ends in failure: the lines to report (each contains the words the system
// classifies by) and the exit status. The closing "<tool> error: ... (code N)" line follows
// the real tool's wording for each status.
struct ToolFailure {
    int code = 0;
    QStringList lines;

    // The closing line of a run that ends with the status.
    static QString tail(const ToolVariant& variant, int code);
    // Lines followed by the closing line of the status.
    static ToolFailure withTail(const ToolVariant& variant, int code, const QStringList& lines);
};
