/*
 * Adds up the measured sizes of the selected paths and turns the sum into a fill level and text.
 */
#include "BackupSetTotals.h"

#include "RunSizeCalculation.h"
#include "TSUtility.h"

#include <algorithm>

BackupSetTotals BackupSetTotals::compute(const QStringList& selected, const QVariantMap& sizes,
                                         double quotaMegabytes) {
    BackupSetTotals totals;
    for (const QString& path : selected) {
        const QVariant size = sizes.value(path);
        if (size.isValid() && size.toLongLong() != RunSizeCalculation::kSizeCalculation)
            totals.total += size.toULongLong();
    }
    const double quota = quotaMegabytes * 1024 * 1024;
    // For a quota of 100 MB (104857600 bytes), 52428800 bytes give 50; anything above the quota is
    // capped at 100, which still turns the text white.
    if (quota > 0)
        totals.percentage = std::min(100.0, double(totals.total) / quota * 100);
    totals.whiteText = totals.percentage >= 100;
    if (totals.total > 0)
        totals.text = TSUtility::formatedFileSizeAsString(QVariant::fromValue(totals.total));
    return totals;
}
