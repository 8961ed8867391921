/*
 * Turns account paths into the text of a list file, one path a line. The steps do not call one
 * another: write joins whatever it is given, so paths must pass through listable first.
 */
#include "RemoteItemList.h"

#include "DeletablePath.h"
#include "FileListWalk.h"
#include "TSUtility.h"

QStringList RemoteItemList::listable(const QStringList& paths, const SessionLine& sessionLine) {
    QStringList kept;
    for (const QString& path : paths) {
        if (FileListWalk::isListablePath(path)) {
            kept.append(path);
            continue;
        }
        // Escaped in a copy, so that the name stays on one line of the session log.
        QString shown = path;
        shown.replace('\n', QLatin1String("\\n"))
            .replace('\r', QLatin1String("\\r"))
            .replace(QChar(0), QLatin1String("\\0"));
        sessionLine("A name holding a line break cannot be listed: " + shown);
    }
    return kept;
}

bool RemoteItemList::hasThumbnails(const QString& path) {
    return TSUtility::isSupportedImageFile(
        path, {"tif", "tiff", "bmp", "dib", "rle", "gif", "jpg", "jpeg", "jpe", "jfif", "png"});
}

QStringList RemoteItemList::withThumbnails(const QStringList& paths) {
    QStringList items;
    for (const QString& path : paths) {
        // A refused path drops its thumbnails too; an accepted /a/b.jpg gives /a/b.jpg,
        // /a/b.jpg_THINT and /a/b.jpg_THSML.
        if (!DeletablePath::canDeleteFile(path))
            continue;
        items.append(path);
        if (hasThumbnails(path))
            items << path + "_THINT" << path + "_THSML";
    }
    return items;
}

QString RemoteItemList::write(const QString& folder, const QString& name, const QStringList& paths) {
    const QString listPath = folder + "/" + name;
    // The last path ends with a line feed too, so an empty list still writes a file of one line
    // feed.
    return FileListWalk::writeListFile(listPath, paths.join('\n') + '\n') ? listPath : QString();
}
