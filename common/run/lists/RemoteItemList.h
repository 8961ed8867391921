#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The list file of a remote operation on account items (the Orka delete's "DeleteFiles.txt", the
// move back's "MoveFiles.txt"): one account path a line. A name holding a line break would read
// as two paths, the second maybe one the user never chose, so it is left out and the session log
// names it. Both programs' deletes and the application's move back write their lists here.
class RemoteItemList {
public:
    using SessionLine = std::function<void(const QString&)>;

    // The paths the list can carry, in order; each one left out is named through sessionLine.
    static QStringList listable(const QStringList& paths, const SessionLine& sessionLine);
    // Whether the account keeps two thumbnails ("_THINT", "_THSML") beside the item.
    static bool hasThumbnails(const QString& path);
    // The items of a delete: each deletable path followed by its thumbnails when it has them.
    static QStringList withThumbnails(const QStringList& paths);
    // Writes the paths, one a line, atomically as a 0600 file named name in folder (made 0700);
    // the file's path, empty when it could not be written.
    static QString write(const QString& folder, const QString& name, const QStringList& paths);
};
