#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

// What a size calculation tells its owner. The callbacks come on the calculator's worker
// thread (Cancel on the thread that asked for the stop): a receiver that keeps state hands the
// values over to its own thread.
class NVSizeCalculatorDelegate {
public:
    virtual ~NVSizeCalculatorDelegate() = default;
    virtual void didCalculateSize(quint64, const QString&) {}
    virtual void sizeCalculationDidFailForFolder(const QString&) {}
    virtual void didFinishSizeCalculation() {}
    virtual void Cancel() {}
};

// Measures a list of paths one by one on a worker thread, from the last to the first, with the
// outside disk-usage tool ("-bsc" and the path as arguments, an environment holding only
// "SHELL"; its output starts with the byte count), and reports each size to the delegate.
// "/" and a mounted volume's root give the volume's used space; a path that is not a folder its
// own size. A tool run that fails reports the folder as failed, and the owner measures it
// another way.
//
// The calculator owns its worker thread and the tool's process: a stop only raises a flag,
// which the worker sees within a tenth of a second and answers by ending the tool itself, so
// nothing is freed while another thread uses it; the destructor stops and joins the worker.
//
// A background calculator (the daemon's size-request service) also ends its list when the
// request flag file (configuration key "BackupsetSizeFlagPath") has been emptied.
class NVSizeCalculator {
public:
    explicit NVSizeCalculator(NVSizeCalculatorDelegate* delegate);
    ~NVSizeCalculator();
    NVSizeCalculator(const NVSizeCalculator&) = delete;
    NVSizeCalculator& operator=(const NVSizeCalculator&) = delete;

    void setLaunchPath(const QString& path);
    void setEnvStr(const QString& shell);
    QString envStr() const;
    void setIsBackground(bool background) { mIsBackground = background; }
    bool isBackground() const { return mIsBackground; }
    void setNumberOfThreads(int count) { mNumberOfThreads = count; }
    int numberOfThreads() const { return mNumberOfThreads; }

    // Starts measuring the paths on the worker thread and returns at once; ignored while a
    // list is being measured.
    void calculateSizeForFilePaths(const QStringList& paths);
    // True while paths of the list remain to be measured.
    bool isCalculatingSize() const;
    // The running tool's process id; -1 when none runs.
    qint64 processIdentifier() const { return mProcessIdentifier; }
    // Asks the measurement under way to stop (the delegate gets Cancel); does not wait.
    void setShouldStopSizeCalculation(bool stop);
    bool shouldStopSizeCalculation() const { return mShouldStop; }
    // Waits until the worker thread has ended its list.
    void waitUntilDone();

    // One measurement: the delegate gets the size when the path exists and its size is not 0.
    void calculateSize(const QString& path);
    // The size of one path; 0 when stopped or when the tool fails.
    quint64 sizeOfFolder(const QString& path);
    // The system disk-usage total of a path in 512-byte blocks as text, "-1" without one.
    static QString sizeforpathdu(const QString& path);
    // The full path of the disk-usage tool named by the configuration key "FileManagerName".
    static QString filemanagerPath();

private:
    void calculateSIzeInBackground(const QStringList& paths);
    bool backgroundRequestWithdrawn() const;
    std::optional<quint64> runDiskUsage(const QString& path);
    void joinWorker();

    NVSizeCalculatorDelegate* delegate;
    QString mPath;
    QString mEnvStr;
    bool mIsBackground = false;
    int mNumberOfThreads = 1;
    // 0 idle, 1 measuring a list, 2 stopped while measuring.
    std::atomic<int> mCalState{0};
    std::atomic<bool> mShouldStop{false};
    std::atomic<qint64> mProcessIdentifier{-1};
    mutable std::mutex mLock;
    QStringList filePaths;
    std::thread mWorker;
};
