#pragma once

#include "TSUtility.h"

#include <QStringList>
#include <QVariantList>

// A remote folder's listing as the listing parsers give it, and as they do, teaching the remote
// table each entry's kind under the parent ("/" for the root). A name written with a leading
// "/" is a folder; every entry is 2048 bytes, modified "today".
inline QVariantList learntListing(const QString& parent, const QStringList& names) {
    QVariantList entries;
    for (QString name : names) {
        const bool folder = name.startsWith('/');
        if (folder)
            name.remove(0, 1);
        TSUtility::setDirNode(folder ? "d" : "-", "2048", name, parent);
        entries << QVariantMap{{"filePath", name}, {"fileSize", "2048"}, {"fileModificationDate", "today"}};
    }
    return entries;
}
