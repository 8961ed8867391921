/*
 * Compares listing entries and local names, mostly by one shared rule: foldersFirst takes the two
 * kinds and the two names, and each comparator decides where the kind comes from and whether case
 * counts. The two list sorters find the kinds beforehand and then sort with the same rule.
 * Snapshot objects and plain files skip the kinds and go by text alone.
 */
#include "TreeComparators.h"

#include "TSUtility.h"

#include <vector>

namespace {

int sign(int comparison) {
    return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
}

// A record without "filePath" gives an empty name rather than an error.
QString nameOf(const QVariantMap& entry) {
    return entry.value(QStringLiteral("filePath")).toString();
}

// The remote root is passed as an empty parent: "" and "docs" give "/docs", "/home" and "docs"
// give "/home/docs".
QString remotePath(const QString& parentPath, const QString& name) {
    return parentPath.isEmpty() ? "/" + name : parentPath + "/" + name;
}

// The folder of the two comes first; when both or neither are folders, the names decide.
int foldersFirst(bool firstIsFolder, bool secondIsFolder, const QString& first, const QString& second,
                 Qt::CaseSensitivity names) {
    if (firstIsFolder != secondIsFolder)
        return firstIsFolder ? -1 : 1;
    // Without regard to case, "Notes" and "notes" come out as 0, and a stable sort then leaves
    // them as they stood.
    return sign(first.compare(second, names));
}

} // namespace

int sortRemoteFilesAndFolder(const QVariantMap& first, const QVariantMap& second, const QString& parentPath) {
    const QString firstName = nameOf(first);
    const QString secondName = nameOf(second);
    return foldersFirst(TSUtility::isRemoteDirectory(remotePath(parentPath, firstName)),
                        TSUtility::isRemoteDirectory(remotePath(parentPath, secondName)), firstName,
                        secondName, Qt::CaseInsensitive);
}

QVariantList sortedRemoteEntries(const QVariantList& entries, const QString& parentPath) {
    // What the sort needs of an entry, with its place in the input, so that the sort moves these
    // small keys and not the records.
    struct Key {
        bool folder;
        QString name;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString name = nameOf(entries.at(i).toMap());
        keys.push_back({TSUtility::isRemoteDirectory(remotePath(parentPath, name)), name, i});
    }
    // The keys start in input order, so entries that compare the same keep it. A file "b", a
    // folder "C" and a file "a" come out as "C", "a", "b".
    std::stable_sort(keys.begin(), keys.end(), [](const Key& first, const Key& second) {
        return foldersFirst(first.folder, second.folder, first.name, second.name, Qt::CaseInsensitive) < 0;
    });
    QVariantList sorted;
    sorted.reserve(entries.size());
    for (const Key& key : keys)
        sorted.append(entries.at(key.index));
    return sorted;
}

int sortFilesAndFolder(const QVariantMap& first, const QVariantMap& second, const QString&) {
    const QString firstName = nameOf(first);
    const QString secondName = nameOf(second);
    // The kind is looked up as if each entry lay directly under the root, whatever context is
    // passed.
    return foldersFirst(TSUtility::isRemoteDirectory("/" + firstName),
                        TSUtility::isRemoteDirectory("/" + secondName), firstName, secondName,
                        Qt::CaseSensitive);
}

int sortSearchedFiles(const QVariantMap& first, const QVariantMap& second, const QString&) {
    const QString firstPath = nameOf(first);
    const QString secondPath = nameOf(second);
    // The paths are complete, so they go to the table without a slash in front.
    return foldersFirst(TSUtility::isRemoteDirectory(firstPath), TSUtility::isRemoteDirectory(secondPath),
                        firstPath, secondPath, Qt::CaseInsensitive);
}

// A leaf here is what exists and is not a folder; what does not exist sorts with the folders.
int sortLocalFilesAndFolder(const QString& first, const QString& second, const QString& parentPath) {
    // foldersFirst puts the side with a true flag first; through the negation, a name for which
    // isMacDirectory answers true goes last.
    return foldersFirst(!TSUtility::isMacDirectory(parentPath + "/" + first),
                        !TSUtility::isMacDirectory(parentPath + "/" + second), first, second,
                        Qt::CaseInsensitive);
}

// The list is taken by value, so the sort leaves the caller's list as it was.
QList<LocalEntry> sortedLocalEntries(QList<LocalEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const LocalEntry& first, const LocalEntry& second) {
        return foldersFirst(first.folder, second.folder, first.name, second.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

int sortSnapshotObjects(const QVariantMap& first, const QVariantMap& second, const QString&) {
    // Case counts here, so "Zoo" comes before "apple".
    return sign(nameOf(first).compare(nameOf(second)));
}

int sortFiles(const QString& first, const QString& second, const QString& parentPath) {
    // Both paths share the same parent, so the names alone decide, with case counting and folders
    // not set apart.
    return sign(QString(parentPath + "/" + first).compare(parentPath + "/" + second));
}
