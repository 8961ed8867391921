/*
 * Adds up file sizes and counts files below an account's data folder, hidden files included and
 * symbolic links left out.
 */
#include "StoredTotals.h"

#include <QDirIterator>
#include <QFileInfo>

StoredTotals StoredTotals::of(const StandinStorage& storage, const StandinAccount& account) {
    StoredTotals totals;
    QDirIterator files(storage.dataFolder(account.user()), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        totals.usedBytes += files.fileInfo().size();
        ++totals.files;
    }
    // Only the size gives way; the count stays the walked one.
    if (account.hasQuotaUsedBytes())
        totals.usedBytes = account.quotaUsedBytes();
    return totals;
}
