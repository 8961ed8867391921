#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>

class QModelIndex;
class RemoteTreeModel;
class TreeNode;

// The remote paths a restore will fetch, kept beside the remote tree's check boxes. A click keeps
// the set up to date cheaply (a folder stands for all its children, and a file whose siblings are
// all in the set gives way to its folder); because those small steps can leave a folder in the set
// after one of its files was unticked, every operation that reads the set first rebuilds it from
// the check states, naming the rows the user ticked rather than a folder ticked only because all
// its children are (one file whose siblings are all ticked still gives way to its folder). The
// snapshot root's entries are replaced by the root's children, as the server restores a snapshot
// from its children only.
class RestoreSetModel : public QObject {
    Q_OBJECT
public:
    explicit RestoreSetModel(RemoteTreeModel* tree, QObject* parent = nullptr);

    // The user ticks (Qt::Checked) or unticks the row's box; a mixed click ticks.
    void click(const QModelIndex& index, int checkState);
    QStringList restoreSet() const { return mSet; }
    // Empties the set and fills it again from the check states, folder by folder.
    QStringList fetchItemsSelectedForRestore();

    // Entries of the set that are a snapshot folder of the root ("/BackUp_nightly..." directly under
    // "/"); their children must be known before the restore.
    QStringList snapshotRootEntries() const { return snapshotRootsOf(mSet); }
    // Replaces every snapshot root entry by the paths of its children: the listed tree's rows and
    // the names the server listed for it, each once. Nothing changes when no child is known.
    void replaceSnapshotRoots(const QMap<QString, QStringList>& listedNames);

    // The same two steps on a set that reached the restore by another way (a drag, the search
    // panel), whose tree may show the roots' children.
    static QStringList snapshotRootsOf(const QStringList& set);
    static QStringList withSnapshotRootsReplaced(QStringList set, const RemoteTreeModel& tree,
                                                 const QMap<QString, QStringList>& listedNames);

private:
    void addFilesToRestoreSet(TreeNode* node);
    void deleteFilesFromRestoreSet(TreeNode* node);
    void traverseWholeTree(TreeNode* node);
    void traverseTreeForRestore(TreeNode* node);
    void addTickedWithin(TreeNode* node);
    static TreeNode* mainAncestor(TreeNode* node);
    bool isTopRow(const TreeNode* node) const;

    RemoteTreeModel* mTree;
    QStringList mSet;
    QHash<QString, TreeNode*> mNodes;
};
