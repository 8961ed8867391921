#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// Bulk reads of one folder's catalog: the names of a batch of entries with a single
// getdents64 call on the folder's descriptor, and each entry's kind, sizes and identity with
// statx relative to that descriptor, without following symbolic links. The size calculators
// walk whole trees with it.
//
// A folder is opened with O_NOFOLLOW, so a symbolic link put in place of a folder is never
// entered. A reader read to its end keeps only its descriptor, so that a walk can hold it to
// open the folder's subfolders relative to it, however long their paths grow. An entry that vanishes between
// the two calls (a tree that changes while it is read) is left out of its batch.
class CatalogReader {
public:
    enum class Kind { File, Folder, Link, Other };

    struct Entry {
        QByteArray name;
        Kind kind = Kind::Other;
        // The bytes of its contents, and the bytes its blocks take on the disk.
        quint64 logicalSize = 0;
        quint64 physicalSize = 0;
        quint64 device = 0;
        quint64 inode = 0;
        quint32 links = 1;
    };

    // The folder's reader; nothing when it cannot be opened (error holds errno then).
    static std::optional<CatalogReader> openFolder(const QByteArray& path, int* error = nullptr);
    // The reader of a subfolder of this folder, by its name; safe from several threads at once.
    std::optional<CatalogReader> openSubfolder(const char* name, int* error = nullptr) const;
    // The entry of a path itself (not following a final symbolic link).
    static std::optional<Entry> entryOf(const QByteArray& path, int* error = nullptr);

    CatalogReader(CatalogReader&& other) noexcept;
    CatalogReader& operator=(CatalogReader&& other) noexcept;
    CatalogReader(const CatalogReader&) = delete;
    CatalogReader& operator=(const CatalogReader&) = delete;
    ~CatalogReader();

    // Replaces the entries with the next batch ("." and ".." left out). False when the folder
    // has no more entries or a read failed (error() tells which: 0 at the end).
    bool readBulk(std::vector<Entry>& entries);
    int error() const { return mError; }

private:
    explicit CatalogReader(int descriptor);
    static std::optional<CatalogReader> openAt(int folder, const char* path, int* error);
    bool statusOf(const char* name, Entry& entry);

    int mDescriptor = -1;
    int mError = 0;
    std::vector<char> mBuffer;
};
