#pragma once

#include "NVSizeCalculator.h"
#include "RunSizeHost.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The size measurement of a backup set, for the daemon's runs and the application's backup-set
// table: the disk-usage calculator measures the entries on its worker thread, and a folder the
// tool cannot measure is walked again on a thread of its own. Where the program leaves things out
// inside the entries, each entry is walked with its rules instead. Every result is handed to the main
// thread, so the size table and total are only ever touched there.
//
// Its program owns it for its whole life; destroying it stops the calculator and waits for
// the fallback walks, which end within a fraction of a second once told to.
class RunSizeCalculation : public NVSizeCalculatorDelegate {
public:
    // The table's mark of a size not known yet: such an entry counts nothing.
    static constexpr qint64 kSizeCalculation = 9999999999999;

    explicit RunSizeCalculation(RunSizeHost& host);
    ~RunSizeCalculation() override;

    // Measures the backup set (a copy of it): an excluded entry counts 0, the others are measured.
    void measure(const QStringList& backupSet);
    // Each entry's bytes so far, and the run's total.
    const QVariantMap& backupsetTable() const { return mBackupsetTableDict; }
    quint64 totalBackupSize() const { return mTotalBackupSize; }
    void clearTotal() { mTotalBackupSize = 0; }
    // The bytes of a path: "/" and volume roots their used space ("/" less both exclusion
    // totals), a folder its walk, anything else its size following a final link.
    quint64 calculateSizeOfFile(const QString& path);

    void stop();
    NVSizeCalculator& calculator() { return mCalculator; }
    // Fallback walks under way.
    int walksInFlight() const { return *mWalksInFlight; }
    // Waits until the list and the fallback walks have ended (tests).
    void waitUntilDone();

    // The bytes below a folder by a walk of its catalog, for as long as keepGoing holds, without
    // what the test leaves out.
    static quint64 walkedSize(const QString& folder, const std::function<bool()>& keepGoing,
                              int pauseUnit = 0, const RunSizeHost::ExclusionTest& excluded = {});

    void didCalculateSize(quint64 size, const QString& folder) override;
    void sizeCalculationDidFailForFolder(const QString& folder) override;

private:
    // Measures the paths (from the last to the first); a list still being measured is stopped
    // first.
    void start(const QStringList& paths);
    // The results, on the main thread.
    void sizeMeasured(quint64 size, const QString& path);
    void fallbackSizeMeasured(const QString& path, quint64 size);
    void calculateTotalBackupSize();
    // Walks the entry on a thread of its own, paced by the walks in flight or not; its size
    // reaches the table on the main thread.
    void walk(const QString& folder, const RunSizeHost::ExclusionTest& excluded, bool paced);
    // Waits for every walk started so far and lets their threads go.
    void joinWalks();
    // Lets the threads of ended walks go, so that a long session does not collect them.
    void releaseEndedWalks();

    // One list's results: a stopped list's late results and walks are dropped, so that they never
    // reach the table of the next run.
    struct Generation {
        std::atomic<bool> allowed{true};
    };

    RunSizeHost& mHost;
    // Where the results are handed over: an object of the main thread that goes with this one.
    QObject mMainThread;
    QStringList mBackupSet;
    QVariantMap mBackupsetTableDict;
    quint64 mTotalBackupSize = 0;
    std::shared_ptr<Generation> mGeneration = std::make_shared<Generation>();
    // Walks under way, of any list; the destructor waits for them.
    std::shared_ptr<std::atomic<int>> mWalksInFlight = std::make_shared<std::atomic<int>>(0);
    // The walks' threads: started on the calculator's thread, joined on the controller's. Each
    // says when it has ended, so that it is joined without waiting. They are plain threads,
    // whose join the thread checker sees, unlike the end of a Qt thread.
    struct Walk {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex mWalksLock;
    std::vector<Walk> mWalks;
    NVSizeCalculator mCalculator;
};
