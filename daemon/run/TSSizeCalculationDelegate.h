#pragma once

#include "NVSizeCalculator.h"

#include <QString>

#include <atomic>
#include <mutex>

// Serves the size requests of the other programs between runs: the daemon's background
// calculator measures the paths of a user's size list, and this delegate writes each size into
// that list and, at the end, tells the request flag whether everything is known. Its callbacks
// run on the calculator's thread and touch only files (see BackupSetSizeList).
class TSSizeCalculationDelegate : public NVSizeCalculatorDelegate {
public:
    TSSizeCalculationDelegate() = default;

    void setUserName(const QString& user);
    QString userName() const;

    void didCalculateSize(quint64 size, const QString& folder) override;
    void sizeCalculationDidFailForFolder(const QString& folder) override;
    void didFinishSizeCalculation() override;
    void Cancel() override;

    // The size a walk gives for the folder, as decimal text; stops early at a Cancel.
    QString sizeOfFolder(const QString& path);

private:
    mutable std::mutex mLock;
    QString mUserName;
    // 0 idle, 1 walking a folder, 2 cancelled during the walk.
    std::atomic<int> mStateMCal{0};
};
