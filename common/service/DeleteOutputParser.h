#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Reads what a remote delete reports back and tells which account paths are gone. Only a path
// equal to or under one of the requested paths counts, and never the account's root: a reply
// naming anything else (a server that answers another request's items, "unlink //") must not
// remove a database row the account still holds.
class DeleteOutputParser {
public:
    using SessionLine = std::function<void(const QString&)>;

    struct ToolReport {
        QStringList deleted;
        // Lines in the delete output form whose status is neither "deleted" nor the summary: the
        // run did not do what it was asked.
        QStringList unknownStatuses;
        // Items said deleted that were never asked for: the reply is not the answer to this run.
        QStringList unasked;
    };

    explicit DeleteOutputParser(const QStringList& requested);

    // The classic service's reply: "unlink <server prefix>//a//b" names "/a/b" deleted.
    QStringList classicDeletedPaths(const QByteArray& replies) const;
    // The reply's "Successfully deleted <prefix>//a" lines: items to drop from the tree only.
    QStringList classicRefreshedPaths(const QByteArray& replies) const;

    // The transfer tool's standard output, line by line in the delete column option, bracket
    // ("[deleted][/a]") or attribute form (<item op="deleted" fname="/a"/>): each deleted item is
    // said as "Deleted: <path>"; the summary ("tot_items_deleted") has its status said and ends
    // the report.
    ToolReport toolDeletedPaths(const QByteArray& output, const SessionLine& sessionLine) const;
    struct MoveReport {
        QStringList moved;
        // True when every requested item was said moved and no other status stopped the report.
        bool complete = false;
    };

    // The move back's standard output in the same column option: '<item op="moved successfully"
    // fname="/a"/>' says "/a" is back, "Moved to original location: /a"; the summary and end lines
    // ("tot_items_moved", "op_end") are passed over; any other status is said and ends the report
    // incomplete. Only requested paths count as moved, and a reply that names any other is
    // incomplete.
    MoveReport toolMovedPaths(const QByteArray& output, int requestedCount,
                              const SessionLine& sessionLine) const;
    // "IOERROR [<path>] Reason: No such file or directory" on standard error: that path is gone.
    QStringList toolMissingPaths(const QByteArray& errors) const;

    // The tool's error text without the lines that name nothing but thumbnails ("_THINT",
    // "_THSML"), which an image need not have; empty when nothing else went wrong.
    static QString failureText(const QByteArray& errors);

    bool isRequested(const QString& path) const;

private:
    bool isThumbnailOfRequested(const QString& path) const;
    QStringList keptPaths(const QByteArray& replies, const QString& marker, qsizetype skip) const;

    // Looked up, not compared with each in turn: a reply may name thousands of items.
    QSet<QString> mRequested;
};
