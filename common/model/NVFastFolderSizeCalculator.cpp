/*
 * Adds up the logical or physical size of a folder tree, reading the catalog in batches and
 * working through a queue of folders instead of recursing. A volume root is answered from the
 * volume's used space without a walk. An optional delegate can slow the walk, leave paths out or
 * stop it. Folders that cannot be read are traced and skipped, so a successful result may cover
 * less than the whole tree.
 */
#include "NVFastFolderSizeCalculator.h"

#include "CatalogReader.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"

#include <QFile>

#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <thread>
#include <utility>

namespace {

constexpr int kPauseStepMicroseconds = 5000;

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

void pause(int microseconds) {
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Counts an entry once per inode, as the disk-usage tool does.
class Tally {
public:
    explicit Tally(NVFastFolderSizeCalculator::SizeType type) : mType(type) {}

    void add(const CatalogReader::Entry& entry) {
        // Only entries with several links are remembered, which keeps the set small. A file with
        // three links inside the tree adds its size at the first and nothing at the other two.
        // Folders are exempt, as their link count does not mean a second name.
        if (entry.links > 1 && entry.kind != CatalogReader::Kind::Folder &&
            !mSeen.insert({entry.device, entry.inode}).second)
            return;
        total += mType == NVFastFolderSizeCalculator::Logical ? entry.logicalSize : entry.physicalSize;
    }

    quint64 total = 0;

private:
    NVFastFolderSizeCalculator::SizeType mType;
    std::set<std::pair<quint64, quint64>> mSeen;
};

} // namespace

bool NVFastFolderSizeCalculator::NVGetLogicallDirectorySizeFor(const QString& path, quint64* outSize) {
    return sizeFor(path, Logical, outSize);
}

bool NVFastFolderSizeCalculator::NVGetPhysicalDirectorySizeFor(const QString& path, quint64* outSize) {
    return sizeFor(path, Physical, outSize);
}

bool NVFastFolderSizeCalculator::sizeFor(const QString& path, SizeType type, quint64* outSize) {
    if (path.isEmpty() || !outSize)
        return false;
    // Kept for the delegate, which is asked about stopping by the folder first requested, not the
    // one being read.
    mFolderName = path;
    if (TSUtility::isVolumeRoot(path)) {
        *outSize = TSUtility::volumeUsedSpace(path);
        return true;
    }
    *outSize = 0;
    return directorySizeFor(path, type, outSize);
}

bool NVFastFolderSizeCalculator::directorySizeFor(const QString& folder, SizeType type, quint64* outSize) {
    int error = 0;
    // The top entry must be readable, or the whole calculation fails with the size left at 0. It
    // is counted itself, whether file or folder, and is not put to the delegate's exclusion.
    const std::optional<CatalogReader::Entry> top = CatalogReader::entryOf(QFile::encodeName(folder), &error);
    if (!top) {
        trace(QString("Size calculation cannot read %1 (%2)\n")
                  .arg(folder, QString::fromLocal8Bit(strerror(error))));
        return false;
    }
    Tally tally(type);
    tally.add(*top);
    // Folders waiting to be read: each one is read whole before the next is opened, so only one
    // descriptor is open however deep the tree goes.
    std::deque<QByteArray> waiting;
    if (top->kind == CatalogReader::Kind::Folder)
        waiting.push_back(QFile::encodeName(folder));
    // A suspend time of 2 gives a unit of 10000 microseconds: 10 ms before each folder after the
    // first, and 1 ms after each batch of entries.
    const int unit = mDelegate ? mDelegate->suspendTime() * kPauseStepMicroseconds : 0;
    std::vector<CatalogReader::Entry> entries;
    bool first = true;
    while (!waiting.empty()) {
        const QByteArray current = std::move(waiting.front());
        waiting.pop_front();
        // Stopping is not a failure: the loop ends, the sum so far is stored and the result is
        // true.
        if (mDelegate && mDelegate->shouldBreakSizeCalculationFor(mFolderName))
            break;
        if (!first && mDelegate)
            pause(unit);
        first = false;
        std::optional<CatalogReader> reader = CatalogReader::openFolder(current, &error);
        if (!reader) {
            trace(QString("Size calculation cannot open %1 (%2)\n")
                      .arg(QFile::decodeName(current), QString::fromLocal8Bit(strerror(error))));
            continue;
        }
        // Avoids a double slash when the path already ends in one, as "/" does.
        const QByteArray prefix = current.endsWith('/') ? current : current + '/';
        while (reader->readBulk(entries)) {
            for (const CatalogReader::Entry& entry : entries) {
                const QByteArray path = prefix + entry.name;
                // An excluded folder is not queued either, so nothing beneath it is read or
                // counted.
                if (mDelegate && mDelegate->shouldExclude(QFile::decodeName(path)))
                    continue;
                tally.add(entry);
                if (entry.kind == CatalogReader::Kind::Folder)
                    waiting.push_back(path);
            }
            if (mDelegate)
                pause(unit / 10);
        }
        // Entries delivered before the error stay in the total.
        if (reader->error() != 0)
            trace(QString("Size calculation stopped reading %1 (%2)\n")
                      .arg(QFile::decodeName(current), QString::fromLocal8Bit(strerror(reader->error()))));
    }
    *outSize += tally.total;
    return true;
}
