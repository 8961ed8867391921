#pragma once

#include <QString>

// What a fast size calculation asks of its owner; every answer has a default. The walk's threads
// ask, one call at a time.
class NVFastFolderSizeCalculatorDelegate {
public:
    virtual ~NVFastFolderSizeCalculatorDelegate() = default;
    // The pause unit in steps of 5 milliseconds: a running backup slows the walk down.
    virtual int suspendTime() { return 0; }
    // True ends the walk of the folder (and of everything still waiting).
    virtual bool shouldBreakSizeCalculationFor(const QString&) { return false; }
    // True leaves the entry out (a folder with everything inside it).
    virtual bool shouldExclude(const QString&) { return false; }
};

// Adds up how many bytes a folder occupies by reading its catalog in bulk (CatalogReader),
// without a child process: the daemon's fallback when the disk-usage tool cannot measure a
// folder, and the walk behind the exclusion totals. Folders are read by a small pool of threads
// (FolderSizeWalk); the call returns when the walk has ended.
//
// It counts as the disk-usage tool does, so that both calculators give one figure: every entry
// below and including the folder (folders and symbolic links by their own size, links never
// followed), an inode with several names once. The logical size is the contents' bytes, the
// physical size the bytes of the blocks they take (smaller for a sparse file). "/" and a
// mounted volume's root give the volume's used space. Entries that cannot be read are left
// out and named in the trace log; the walk always ends with a size.
class NVFastFolderSizeCalculator {
public:
    enum SizeType { Physical = 0, Logical = 1 };

    NVFastFolderSizeCalculator() = default;

    void setDelegate(NVFastFolderSizeCalculatorDelegate* delegate) { mDelegate = delegate; }
    NVFastFolderSizeCalculatorDelegate* delegate() const { return mDelegate; }
    // The most threads that read folders at once; 0, the default, takes the processors this
    // process may run on, up to a small pool.
    void setThreadLimit(int limit) { mThreadLimit = limit; }

    // False without a path or when the path cannot be read at all (the total is then 0).
    bool NVGetLogicallDirectorySizeFor(const QString& path, quint64* outSize);
    bool NVGetPhysicalDirectorySizeFor(const QString& path, quint64* outSize);
    // The recursive walk below the folder, adding to the total.
    bool directorySizeFor(const QString& folder, SizeType type, quint64* outSize);

    // The folder being measured.
    QString folderName() const { return mFolderName; }

private:
    bool sizeFor(const QString& path, SizeType type, quint64* outSize);

    NVFastFolderSizeCalculatorDelegate* mDelegate = nullptr;
    QString mFolderName;
    int mThreadLimit = 0;
};
