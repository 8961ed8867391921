#pragma once

#include <QString>

// The quota as the main window shows it, from the stored figures in megabytes: the share used
// in whole per cent (of 2048 MB when no total is known), the label white once the level reaches
// its critical mark, and the rule of the brand-A alert that the quota is used up.
struct QuotaDisplay {
    static constexpr int kCriticalPercent = 90;

    double total = 0;
    double used = 0;
    int percent = 0;
    bool critical = false;

    static QuotaDisplay from(double totalMegabytes, double usedMegabytes);
    // The allocated quota is used up, allowing 10 MB.
    static bool isUsedUp(double totalMegabytes, double usedMegabytes);
};
