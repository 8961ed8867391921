#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

// What a drag between the main window's views carries, and what a drop from the file manager
// brings: the paths of the dragged items, from which side they came, and the reductions and checks
// a drop needs before its paths reach a backup or a restore.
//
// A drag inside the window carries the node paths under a private type that only this process
// reads back; the file manager's drags bring a "text/uri-list" of local files. Names that no list
// of paths may hold (a line feed, a carriage return, NUL) and entries that name no local file
// exactly are left out, and named in what the parse reports.
class DraggedPaths {
public:
    enum class Source { None, LocalTree, RemoteTree, FileManager };

    struct Drop {
        Source source = Source::None;
        QStringList paths;
        // The entries left out, as they were given (an entry's line feed written "\n").
        QStringList leftOut;
    };

    static const QString kOutlineViewPboardType;
    static const QString kUriListType;

    // A drag of nodes from one of the window's trees: the private type, and the paths as text for
    // whoever else reads the drag.
    static QMimeData* mimeDataForNodes(Source source, const QStringList& paths);
    // The private type when this process made it, else the file manager's list, else nothing.
    static Drop fromMimeData(const QMimeData& data);
    // Only where a drag comes from, without reading its paths (a drag passing over a view).
    static Source sourceOf(const QMimeData& data);
    // The local files of a "text/uri-list": comments and empty lines skipped, every other entry
    // that is not an absolute file URL of this machine left out.
    static QStringList pathsFromUriList(const QByteArray& list, QStringList* leftOut);

    // The paths without those that lie inside another of them (a folder and a file inside it give
    // the folder only) and without repeats, in their order; trailing slashes dropped.
    static QStringList withoutNestedPaths(const QStringList& paths);
    // A path no list of paths may hold.
    static bool holdsLineBreakOrNul(const QString& path);
    // An absolute remote path without "." or ".." components, so a restore of it stays inside the
    // chosen folder.
    static bool isSafeRemotePath(const QString& path);
};
