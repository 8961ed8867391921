#pragma once

#include "RemoteEntry.h"
#include "TreeNode.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <vector>

// The rows of one listed remote folder, made from the listing's entries (or their records with
// "filePath", "fileSize", "fileModificationDate" and "Version"): a node per entry in the outline's
// order, folders before files, then the names case-insensitively; at the root the snapshot
// folders and then the computers' folders ("_MAC") come first, and inside a snapshot holding
// computers' folders those come first. Whether an entry is a folder is what the listing said or,
// for a record, what the remote table learnt for its path. A name that cannot be one path
// component ("", ".", "..", one holding "/" or NUL) comes from a faulty or hostile server: it is
// left out with a trace line, never repaired.
//
// A listing may hold a hundred thousand entries, so the listing job makes the rows on its worker,
// part by part as the reply arrives, and hands the finished nodes to the window's thread. Each
// part is sorted when it comes, on the thread that read it, and kept where it was made; the sorted
// parts are merged in one pass when the rows are taken.
class RemoteRows {
public:
    // The rows of the folder at the path; an empty path is the account's top, whose rows' paths
    // are "/" + name.
    explicit RemoteRows(const QString& parentPath);

    // More entries of the listing, in the server's order; whether each is a folder is asked of
    // the remote table.
    void add(const QVariantList& entries);
    // The same, where the listing that gave the entries also told which of them are folders (as
    // it taught the remote table), so that the table need not be asked again.
    void add(const QList<RemoteEntry>& entries);
    // The rows of entries that come after all those added here, made by another builder (of the
    // same folder), which is empty afterwards.
    void append(RemoteRows&& later);
    // The rows of every entry added, in the outline's order, unchecked; the builder is empty
    // afterwards.
    QList<TreeNode::Ptr> take();

    static QList<TreeNode::Ptr> ofRoot(const QVariantList& entries);
    static QList<TreeNode::Ptr> ofFolder(const QString& path, const QVariantList& entries);

    // Where the name's row goes before any comparison of names, 0 to kPlaces - 1: at the top the
    // snapshot folders, then the computers' folders, then the rest; inside a snapshot the
    // computers' folders, then the rest; elsewhere all alike.
    static constexpr int kPlaces = 3;
    static int placeOf(const QString& parentPath, const QString& name);

private:
    struct Row {
        TreeNode::Ptr node;
        // The characters of the node's name: a copy per row would cost a reference count each,
        // on memory another thread wrote, when the rows are merged and dropped.
        QStringView name;
        // Rows of a lower place come first, whatever their names.
        int place = 0;
        bool folder = false;
        // Two ASCII names are compared by their lower-case bytes; others in full.
        bool ascii = false;
    };
    static bool before(const Row& first, const Row& second);
    std::vector<const Row*> splittersFor(size_t count) const;
    // Merges the rows of each run from next up to end into out.
    void mergeRange(std::vector<size_t> next, const std::vector<size_t>& end, TreeNode::Ptr* out);
    // Unless the entries' kinds are known, the table is asked.
    void addRows(const QList<RemoteEntry>& entries, bool kindsKnown);
    QString pathOf(const RemoteEntry& entry) const;

    QString mParentPath;
    // A sorted run of rows per add, in the order the entries came.
    std::vector<std::vector<Row>> mRuns;
};
