#pragma once

#include "LocalTreeRules.h"
#include "TreeNode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The backup set as the local tree edits it: the chosen paths, the check list that remembers the
// state of every path whose state is known (also of folders that are not in the tree), the sizes
// of the set's rows, and the tree of the selected place with its rows' states. Every rule that
// keeps the three in line lives here, so a click in the outline only hands the row and its new
// state to click(); nothing here draws.
//
// Where a rule gives every entry of a folder one state (a tick of the folder, its listing, an
// untick), the check list keeps that state once for the folder instead of once per entry: a
// folder of 100,000 files ticks in one step and saves as one line. An entry's own mark wins over
// its folder's. The file keeps the folders' own marks, from which a load gives the entries their
// states again.
//
// A state is 1 (ticked), 0 (not ticked) or -1 (something inside is ticked). A path on a mounted
// volume never counts "/" as its ancestor: the boot volume in the set does not take the volumes.
// Everything runs on the thread that owns the model; listing() alone may run on a worker.
class BackupSetModel {
public:
    static constexpr int kChecked = 1;
    static constexpr int kUnchecked = 0;
    static constexpr int kMixed = -1;

    BackupSetModel(const LocalTreeRules& rules, const QStringList& volumeRoots);

    // The set and the check list as their files hold them; the tree and the sizes are thrown away.
    void load(const QStringList& selected, const QVariantMap& checkList);
    // The set alone, or the check list alone, as its file holds it.
    void loadSet(const QStringList& selected);
    void loadCheckList(const QVariantMap& checkList);
    bool contains(const QString& path) const { return mSet.contains(path); }
    bool hasCheckList() const { return !mCheckList.isEmpty(); }
    // A path's own state ("1", "0" or "-1" as numbers) set from outside the tree.
    void setCheckState(const QString& path, int state) { setMark(path, state); }
    // The paths taken into the set since the last call, in the order they came.
    QStringList takeAddedPaths();
    // In the order of the set's file: files before folders, by name.
    QStringList selectedFilePaths() const;
    // As the check-state file holds it: "1", "0" or "-1" by path, the entries of a decided folder
    // left to the folder's mark.
    QVariantMap checkList() const;
    // The state the check list gives the path, its own or its folder's: "1", "0", "-1" or none.
    QString checkListValue(const QString& path) const;
    const QVariantMap& tableSizes() const { return mTableSizes; }
    void setTableSize(const QString& path, const QVariant& size);
    void clearTableSizes() { mTableSizes.clear(); }
    void setVolumeRoots(const QStringList& roots) { mVolumeRoots = roots; }
    void setRules(const LocalTreeRules& rules) { mRules = rules; }
    const LocalTreeRules& rules() const { return mRules; }
    bool isModified() const { return mModified; }
    void clearModified() { mModified = false; }

    // The tree: the root is the selected place, its children are the top rows.
    TreeNode* root() const { return mRoot.get(); }
    // Settles the place's own state and its entries' in the check list, then lists its top rows
    // (or leaves them to a listing handed to insertListing()).
    void selectPlace(const QString& place, bool listTopRows = true);
    // One level of a folder as the outline shows it, without states; safe on a worker thread.
    static QList<TreeNode::Ptr> listing(const QString& folder, const LocalTreeRules& rules);
    // Gives the listed children of an expanded row their states and hangs them under it; a row
    // that has children already keeps them. Whether any were added.
    bool insertListing(TreeNode* node, const QList<TreeNode::Ptr>& children);
    // Lists the folder of a row on this thread and inserts it (small folders, tests).
    bool expand(TreeNode* node);
    // The state a row shows: the check list's when it has one, else the row's own.
    int stateOf(TreeNode* node);

    // A click in a row's box with the box's new value. Whether the Time Machine notice is due.
    bool click(TreeNode* node, int value);
    // Rows of the backup-set table taken out of the set, in the order given; a row that is a
    // side-bar place also unticks what its folder and subfolders hold.
    void deleteRows(const QStringList& paths, const QStringList& places);
    // Hidden files were turned off: the set's hidden entries go.
    void resetBackupSet();

    // The set edits of one row, as the click and the table removal use them.
    void addFilesToBackupset(TreeNode* node);
    void deleteFilesFromBackupset(TreeNode* node);
    void removeChildFilesInBackupSet(const QString& path);
    bool hasParentFileInBackupSet(const QString& path) const;
    bool hasChildFile(const QString& path) const;

    // The check list of folders that are not in the tree.
    QStringList getUpdatedFiles(const QString& folder);
    void updateNodeCheckList(const QString& folder);
    void updateRootFileNodes(const QString& folder);
    void updateChildNodesOfUncheckedFiles(const QString& folder);

private:
    // The path's state in the check list; kUnknown when the list has none.
    static constexpr int kUnknown = 2;
    int mark(const QString& path) const;
    // The state the folder's entries take where they have no mark of their own; kUnknown when none.
    int entryStateOf(const QString& folder) const { return mEntryStates.value(folder, kUnknown); }
    // A mounted volume's root never takes the state of the folder that holds it.
    bool takesFolderState(const QString& path, const QString& folder) const;
    // Every entry of the folder (the listed children when given) takes the state; their own marks go.
    void setEntryState(const QString& folder, int state, const QList<TreeNode::Ptr>* children = nullptr);
    void keepEntryStatesOf(const QString& folder);
    void forgetMarksOfEntries(const QString& folder, const QList<TreeNode::Ptr>* children);
    bool isCovered(const QString& path, bool folderVolume, bool coveredInFolder) const;
    static QString parentOf(const QString& path);
    static QString joined(const QString& folder, const QString& name);
    void setMark(const QString& path, int state);
    void setState(TreeNode* node, int state);
    int nodeState(TreeNode* node) const;
    bool inSet(const QString& path) const { return mSet.contains(path); }
    void addToSet(const QString& path);
    void removeFromSet(const QString& path);
    bool onVolume(const QString& path) const;
    bool isTopRow(TreeNode* node) const;
    QStringList entriesOf(const QString& folder) const;

    void settlePlace(const QString& place);
    void settlePlaceEntries(const QString& place);
    void traverseThroughChildren(TreeNode* node);
    void traverseThroughAncestor(TreeNode* node, bool forDelete);
    void setParentState(TreeNode* parent, bool forDelete);
    // Whether the folder on disk holds nothing but the rows listed under it: a hidden entry, or one
    // the tree never shows, is not ticked by ticking every row shown.
    static bool holdsOnlyListedChildren(const TreeNode* parent);
    void traverseWholeTree(TreeNode* node);
    void traverseWholeTreeForDelete(TreeNode* node);
    void deleteRow(const QString& path, const QStringList& places);
    TreeNode* nodeWithPath(TreeNode* from, const QString& path) const;
    TreeNode* currentAncestorOf(TreeNode* node) const;
    void addCheckedParent(TreeNode* node, const QString& parentPath);
    void expandAncestorsOf(const QString& path);
    void expandIntoEntries(const QString& folder);
    void uncheckRow(const QString& path);

    LocalTreeRules mRules;
    QStringList mVolumeRoots;
    QSet<QString> mSet;
    QStringList mAdded;
    // The set in its order, made again only after a change.
    mutable QStringList mSorted;
    mutable bool mSortedIsStale = true;
    // Kept by number: each path's own mark.
    QHash<QString, int> mCheckList;
    // By folder: the state of its entries that have no mark of their own.
    QHash<QString, int> mEntryStates;
    QVariantMap mTableSizes;
    TreeNode::Ptr mRoot;
    bool mModified = false;
};
