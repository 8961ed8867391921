/*
 * Stores a list of paths as a property list, with a whole read or a whole rewrite at a time.
 * Writing first sorts the paths, files ahead of folders; reading gives them back in the stored
 * order, and anything that is not a list reads as an empty one.
 */
#include "BackupSetFile.h"

#include "PropertyList.h"

#include <QFileInfo>

#include <algorithm>

bool BackupSetFile::exists() const {
    return QFileInfo::exists(mPath);
}

QStringList BackupSetFile::read() const {
    const QVariant value = PropertyList::read(mPath);
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList paths;
    // Entries that are not text are dropped one by one; the rest of the list still counts.
    for (const QVariant& entry : value.toList())
        if (entry.typeId() == QMetaType::QString)
            paths.append(entry.toString());
    return paths;
}

bool BackupSetFile::lists(const QString& path) const {
    return read().contains(path);
}

bool BackupSetFile::write(const QStringList& paths, QString* error) const {
    QVariantList entries;
    entries.reserve(paths.size());
    for (const QString& path : sortedPaths(paths))
        entries.append(path);
    return PropertyList::write(mPath, entries, PropertyList::Format::Xml, error);
}

// Whether a path is a folder is asked once per path, not once per comparison.
QStringList BackupSetFile::sortedPaths(const QStringList& paths) {
    struct Entry {
        bool folder;
        QString path;
    };
    QList<Entry> entries;
    entries.reserve(paths.size());
    // A path with nothing behind it is not a folder, so it sorts among the files.
    for (const QString& path : paths)
        entries.append({QFileInfo(path).isDir(), path});
    // With "A" a folder, the paths "A", "c.txt", "B.txt" come out as "B.txt", "c.txt", "A". Paths
    // that differ only in case keep their given order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder)
            return !a.folder;
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries)
        sorted.append(entry.path);
    return sorted;
}
