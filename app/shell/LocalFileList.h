#pragma once

#include "SearchRow.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// The application's reading of the account's file-list database, which the daemon keeps: searches,
// the size of a remote folder and the used quota. The master is merged with the journals only by
// the daemon; a reader that finds journals not merged yet reads a merged copy of its own, in a
// folder of its own under the scratch folder, removed when the reading is done, so that readers
// on several threads never share a copy. Each reading opens its own connection: any thread may
// read.
class LocalFileList {
public:
    // The folder of the master "<user>.ib" and its journals, and the scratch folder.
    LocalFileList(const QString& databaseFolder, const QString& scratchFolder, const QString& user);

    bool hasMaster() const;
    // Whether the master holds a record at all (the journals are not read: the daemon merges its
    // first listing into the master).
    bool hasRecords() const;
    // The records whose path matches: text without "*" or "?" matches anywhere in a path, with
    // them as a pattern of the whole path. "_" and "%" are plain characters. Each row has its
    // path, date and size; the search ends early once stop is set.
    QList<SearchRow> search(const QString& text, const std::atomic<bool>& stop) const;
    // Kilobytes of the folder and everything in it; the number of rows through count.
    double folderSizeKilobytes(const QString& remoteFolder, qint64* count) const;
    // Megabytes of every file of the account; none when the database could not be read.
    std::optional<double> usedQuotaMegabytes() const;

    // The path a search result names, from its database form.
    static QString remotePath(const QString& databasePath);

private:
    // The folder to read: a merged copy, or the database folder itself when no journal waits.
    class Reading;

    QString mDatabaseFolder;
    QString mScratchFolder;
    QString mUser;
};
