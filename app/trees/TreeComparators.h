#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

// The orders of the browser's listings and of the trees' children. Each compares two elements
// in a context and answers -1 (ascending), 0 (same) or 1 (descending). "Folders first" asks
// where the kind of an element is known: the remote directory table for remote listing entries
// (records with "filePath"), the file system for local names.
//
// A null or empty context means none: the entry's path is then "/" + its name.
int sortRemoteFilesAndFolder(const QVariantMap& first, const QVariantMap& second, const QString& parentPath);
// Folders (by "/" + name) first, then the names case-sensitively.
int sortFilesAndFolder(const QVariantMap& first, const QVariantMap& second, const QString& unused = {});
// Search hits hold full paths in "filePath": folders first, then the paths case-insensitively.
int sortSearchedFiles(const QVariantMap& first, const QVariantMap& second, const QString& unused = {});
// Local names in a folder: what exists and is no folder sorts after the rest, then the names
// case-insensitively.
int sortLocalFilesAndFolder(const QString& first, const QString& second, const QString& parentPath);
// A local name with its kind, as the folder's listing gave it.
struct LocalEntry {
    QString name;
    bool folder = false;
};
// Local entries in sortLocalFilesAndFolder's order, by the kinds the listing gave, so that the
// file system is not asked again for each comparison.
QList<LocalEntry> sortedLocalEntries(QList<LocalEntry> entries);
// The names ("filePath") case-sensitively.
int sortSnapshotObjects(const QVariantMap& first, const QVariantMap& second, const QString& unused = {});
// The full paths (parent + "/" + name) case-sensitively.
int sortFiles(const QString& first, const QString& second, const QString& parentPath);

// Remote listing entries in sortRemoteFilesAndFolder's order, asking the remote table once per
// entry instead of once per comparison.
QVariantList sortedRemoteEntries(const QVariantList& entries, const QString& parentPath);

// The list in the comparator's order; elements that compare the same keep their order.
template <typename Element, typename Comparator>
QList<Element> sortedUsingFunction(QList<Element> list, Comparator comparator, const QString& context = {}) {
    std::stable_sort(list.begin(), list.end(), [&](const Element& first, const Element& second) {
        return comparator(first, second, context) < 0;
    });
    return list;
}
