#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The account paths a delete script's reply names. A line "unlink..." names a path the server
// deleted, to be recorded as deleted in the file-list database and dropped from the browser; a
// line "Successfully deleted..." one to drop from the browser only. The reply is the server's
// word: a path is taken only when it is one the user asked to delete or lies under one, and never
// the account's root.
class DeleteReplyPaths {
public:
    struct Path {
        QString path;
        bool recordInDatabase = false;
        bool operator==(const Path&) const = default;
    };

    static QList<Path> fromReply(const QString& reply, const QStringList& requested);
    // "" and "/" are never taken; "/a" takes "/a" and "/a/b", not "/ab".
    static bool isRequested(const QString& path, const QStringList& requested);
};
