/*
 * Measures listed paths on one worker thread and reports nonzero sizes to the delegate. Starting a
 * list launches the worker, whose loop sends a path through calculateSize and sizeOfFolder, and an
 * ordinary folder on to the outside tool in runDiskUsage. The state and the stop flag are atomics
 * that the loops poll, while mLock guards the remaining paths and the shell name. A new list is
 * accepted once the state is back to 0, and the previous thread is joined before its successor
 * starts.
 */
#include "NVSizeCalculator.h"

#include "BackupSetSizeList.h"
#include "ChildLifetime.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// A finished tool ends the wait early, so this bounds the delay of a stop, not of a result.
constexpr int kStopCheckMilliseconds = 100;
// The tool's blocks in an archive of the system's own backup tool count 510 bytes each.
constexpr double kArchiveBlockBytes = 510.0;

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

// The number at the start of the tool's output, up to its first blank or tab.
std::optional<quint64> leadingCount(const QByteArray& output) {
    const QString first = QString::fromUtf8(output).section(QRegularExpression("\\s"), 0, 0);
    bool isNumber = false;
    const double value = first.toDouble(&isNumber);
    if (!isNumber || value < 0)
        return std::nullopt;
    return quint64(value);
}

} // namespace

NVSizeCalculator::NVSizeCalculator(NVSizeCalculatorDelegate* delegate) : delegate(delegate) {}

NVSizeCalculator::~NVSizeCalculator() {
    // A list under way still ends with didFinishSizeCalculation during the join, so the delegate
    // must outlive this object.
    mShouldStop = true;
    joinWorker();
}

void NVSizeCalculator::joinWorker() {
    // A thread that joins itself gets an exception, so a call from a callback returns without
    // waiting.
    if (mWorker.joinable() && mWorker.get_id() != std::this_thread::get_id())
        mWorker.join();
}

void NVSizeCalculator::setLaunchPath(const QString& path) {
    // The worker reads this without mLock, so it has to be set before a list starts.
    mPath = path;
}

void NVSizeCalculator::setEnvStr(const QString& shell) {
    std::lock_guard<std::mutex> guard(mLock);
    mEnvStr = shell;
}

QString NVSizeCalculator::envStr() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mEnvStr;
}

QString NVSizeCalculator::filemanagerPath() {
    const QString name = TSLocalizedString("FileManagerName");
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return name;
    return QStandardPaths::findExecutable(name);
}

void NVSizeCalculator::calculateSizeForFilePaths(const QStringList& paths) {
    // A list asked for from the worker itself (a callback) would have to replace its own thread.
    if (mCalState != 0 || (mWorker.joinable() && mWorker.get_id() == std::this_thread::get_id()))
        return;
    // The last worker may have ended or still be in its final callback; assigning over a joinable
    // std::thread would terminate the program.
    joinWorker();
    mShouldStop = false;
    // Set before the thread exists, because its loop runs only while the state is 1.
    mCalState = 1;
    {
        std::lock_guard<std::mutex> guard(mLock);
        filePaths = paths;
    }
    mWorker = std::thread([this, paths] { calculateSIzeInBackground(paths); });
    TSBackupProgressLogger::progressLogger().logDaemonTrace("calculateSizeForFilePaths Thread2\n", true);
}

bool NVSizeCalculator::isCalculatingSize() const {
    std::lock_guard<std::mutex> guard(mLock);
    return !filePaths.isEmpty();
}

void NVSizeCalculator::waitUntilDone() {
    joinWorker();
}

void NVSizeCalculator::setShouldStopSizeCalculation(bool stop) {
    int measuring = 1;
    // Only 1 becomes 2: a stop while idle leaves 0, so the next list can still start.
    mCalState.compare_exchange_strong(measuring, 2);
    if (delegate)
        delegate->Cancel();
    mShouldStop = stop;
}

bool NVSizeCalculator::backgroundRequestWithdrawn() const {
    const QString flag = tessaryExtension::loadStringFromFile(BackupSetSizeList::flagFilePath());
    return flag.isEmpty();
}

void NVSizeCalculator::calculateSIzeInBackground(const QStringList& paths) {
    // Going backwards keeps both lists aligned: of three paths, removing index 2 leaves 0 and 1
    // where they were.
    for (qsizetype index = paths.size() - 1; index >= 0 && mCalState == 1; --index) {
        if (mShouldStop)
            break;
        if (mIsBackground && backgroundRequestWithdrawn()) {
            setShouldStopSizeCalculation(true);
            break;
        }
        calculateSize(paths.at(index));
        std::lock_guard<std::mutex> guard(mLock);
        filePaths.removeAt(index);
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        filePaths.clear();
    }
    // Idle before the callback, so that another thread told of the end can start the next list.
    mCalState = 0;
    if (delegate)
        delegate->didFinishSizeCalculation();
}

void NVSizeCalculator::calculateSize(const QString& path) {
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    const quint64 size = sizeOfFolder(path);
    if (size != 0 && delegate)
        delegate->didCalculateSize(size, path);
}

quint64 NVSizeCalculator::sizeOfFolder(const QString& path) {
    if (mShouldStop)
        return 0;
    if (path.contains(QLatin1String("Backups.backupdb"))) {
        const QString blocks = sizeforpathdu(path);
        trace(QString("\n[%1] Base size value %2\n").arg(path, blocks));
        if (blocks != QLatin1String("-1")) {
            // A total of 2048 blocks gives 2048 * 510 = 1044480 bytes; "-1" falls through to the
            // ordinary measurement.
            const quint64 size = quint64(blocks.toDouble() * kArchiveBlockBytes);
            trace(QString("\nSize value converted out put %1\n").arg(size));
            return size;
        }
    }
    struct stat status;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // lstat does not follow links, so a link to a folder ends here with the link's own size.
    if (!S_ISDIR(status.st_mode))
        return quint64(status.st_size);
    if (TSUtility::isVolumeRoot(path))
        return TSUtility::volumeUsedSpace(path);
    const std::optional<quint64> size = runDiskUsage(path);
    if (!size) {
        // A stop also leaves the size empty; this test keeps it from being reported as a failed
        // folder.
        if (mCalState == 1 && !mShouldStop) {
            if (delegate)
                delegate->sizeCalculationDidFailForFolder(path);
            trace("sizeCalculationDidFailForFolder Thread2\n");
        }
        return 0;
    }
    return *size;
}

std::optional<quint64> NVSizeCalculator::runDiskUsage(const QString& path) {
    QProcess tool;
    ChildLifetime::endWithParent(tool);
    QProcessEnvironment environment;
    const QString shell = envStr();
    environment.insert("SHELL", shell.isEmpty() ? QStringLiteral("/bin/sh") : shell);
    tool.setProcessEnvironment(environment);
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(mPath, {"-bsc", path});
    if (!tool.waitForStarted()) {
        trace(QString("The disk-usage tool %1 could not be started\n").arg(mPath));
        return std::nullopt;
    }
    mProcessIdentifier = tool.processId();
    while (!tool.waitForFinished(kStopCheckMilliseconds)) {
        if (mShouldStop) {
            tool.kill();
            tool.waitForFinished();
            mProcessIdentifier = -1;
            return std::nullopt;
        }
    }
    mProcessIdentifier = -1;
    const QByteArray output = tool.readAllStandardOutput();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        // During a list a failed run counts as a failure; with the state at 0 or 2 the number the
        // tool printed is still taken.
        if (mCalState == 1)
            return std::nullopt;
    }
    return leadingCount(output).value_or(0);
}

QString NVSizeCalculator::sizeforpathdu(const QString& path) {
    QProcess tool;
    ChildLifetime::endWithParent(tool);
    tool.setStandardErrorFile(QProcess::nullDevice());
    // The archive rule counts 512-byte blocks, as the disk-usage tool of its origin reports
    // them; GNU du counts 1 KiB blocks unless told the size.
    tool.start(filemanagerPath(), {"-c", "--block-size=512", "--", path});
    if (!tool.waitForFinished(-1))
        return "-1";
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n');
    if (lines.size() < 2)
        return "-1";
    // The text ends in a newline, so split leaves an empty last item and the total is the one
    // before it: of three items, index 1.
    const QString total = lines.at(lines.size() - 2);
    if (!total.endsWith(QLatin1String("total")))
        return "-1";
    return total.section(QRegularExpression("\\s"), 0, 0);
}
