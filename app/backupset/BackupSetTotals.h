#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The total size of the backup set under its table, and how full of the account's quota it shows:
// the level (0 to 100), the text and its colour. Worked out from the selection and the sizes
// measured so far, on the main thread, each time a size arrives or the set changes.
struct BackupSetTotals {
    quint64 total = 0;
    double percentage = 0;
    // White on a full indicator: the set fills or exceeds the quota.
    bool whiteText = false;
    // The total as a size text; empty for nothing.
    QString text;

    // Walks the whole selection: a path whose size is still being measured (the marker) or that
    // has no size yet counts nothing. A quota that is not above 0 leaves the level at 0.
    static BackupSetTotals compute(const QStringList& selected, const QVariantMap& sizes,
                                   double quotaMegabytes);
};
