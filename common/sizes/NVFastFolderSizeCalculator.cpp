/*
 * Turns one path into a byte total. Both getters go through sizeFor, which answers a volume's root
 * with the volume's used space and hands other paths to directorySizeFor. There a FolderSizeWalk
 * made for that one call does the counting.
 */
#include "NVFastFolderSizeCalculator.h"

#include "CatalogReader.h"
#include "FolderSizeWalk.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"

#include <QFile>

#include <cstring>

namespace {

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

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
    mFolderName = path;
    if (TSUtility::isVolumeRoot(path)) {
        *outSize = TSUtility::volumeUsedSpace(path);
        return true;
    }
    *outSize = 0;
    // directorySizeFor adds to the total rather than setting it, which is why it was zeroed first.
    return directorySizeFor(path, type, outSize);
}

bool NVFastFolderSizeCalculator::directorySizeFor(const QString& folder, SizeType type, quint64* outSize) {
    int error = 0;
    const QByteArray path = QFile::encodeName(folder);
    // This top entry must be readable; failures deeper down are traced by the walk and leave the
    // result true.
    const std::optional<CatalogReader::Entry> top = CatalogReader::entryOf(path, &error);
    if (!top) {
        trace(QString("Size calculation cannot read %1 (%2)\n")
                  .arg(folder, QString::fromLocal8Bit(strerror(error))));
        return false;
    }
    FolderSizeWalk walk(mDelegate, mFolderName, type == Logical,
                        mThreadLimit > 0 ? mThreadLimit : FolderSizeWalk::defaultThreads());
    *outSize += walk.sizeOf(*top, path);
    return true;
}
