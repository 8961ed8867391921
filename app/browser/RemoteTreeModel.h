#pragma once

#include "OpenRows.h"
#include "RowIconSource.h"
#include "TreeNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QVariantList>

#include <memory>

// The remote outline's model: the account's folders and files as a tree of TreeNode, listed
// folder by folder. The first column is the tree's: the disclosure and the row's three-state
// check box (a mixed row, -1 in the node, is Qt::PartiallyChecked); then the name with the row's
// picture, the version (Orka accounts only), the size and the date. The columns' titles are the
// window's to set, but for the version's, which follows the account.
//
// Listings arrive from jobs by queued calls: setRootListing() replaces the whole tree (a root
// listing, a refresh of "/", a snapshot switch), setChildrenOfPath() fills one folder. The
// model asks for a folder's listing with childrenWanted() when a folder row without children is
// expanded; the answer may come after the tree changed, so it names the folder by path and is
// dropped when no such folder is left.
//
// A refreshed folder is rebuilt from its new listing, and what was open under it opens again: the
// folder itself, then each row that was open, one listing at a time (the controller keeps one
// listing running), each asked to open (expandRequested) once it has its rows again. The rows
// that come back keep the check states they had; new rows take their folder's.
class RemoteTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The version comes third, beside the name, as Orka accounts show it.
    enum Column { CheckColumn, NameColumn, VersionColumn, SizeColumn, DateColumn, ColumnCount };
    // The row's remote path, in the first column, as the item views' drags and drops read it.
    static constexpr int kPathRole = Qt::UserRole;

    explicit RemoteTreeModel(QObject* parent = nullptr);
    ~RemoteTreeModel() override;

    // The windows' pictures; without one the rows show none.
    void setIconSource(std::shared_ptr<const RowIconSource> source);
    // The titles of the columns in their order; a missing one is empty.
    void setColumnTitles(const QStringList& titles);
    // A user of the per-computer layout sees no computer pictures: every top folder is one.
    void setIsNewUser(bool isNewUser);
    // Only Orka accounts keep file versions: the others show a blank version column.
    void setIsOrkaUser(bool isOrkaUser);
    // The view opened or closed a row.
    void setExpanded(const QModelIndex& index, bool expanded);

    // The root of the tree (never shown; its children are the top rows).
    TreeNode::Ptr root() const { return mRoot; }
    TreeNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const TreeNode* node, int column = CheckColumn) const;
    // The folder row of that remote path; nullptr when there is none ("/" is the root).
    TreeNode* nodeAtPath(const QString& path) const;
    // What the row shows as its picture.
    RowIcon rowIconOf(const TreeNode& node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The check box: a click on a mixed box checks it; the row's folder takes the state all the
    // way down and its ancestors become checked, unchecked or mixed by their children.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Whether the user's own click ticked the row at the path, and whether one ticked a row inside
    // the folder at the path: a folder ticked only because all its children are is not what the
    // user chose.
    bool wasTicked(const QString& path) const { return mTicked.contains(path); }
    bool holdsTickedRowInside(const QString& folder) const;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

public slots:
    // The whole tree from the root's listing entries.
    void setRootListing(const QVariantList& entries);
    // The whole tree over top rows made already (RemoteRows::ofRoot), as the listing job hands
    // them over.
    void setRootRows(const QList<TreeNode::Ptr>& rows);
    // The children of the folder at the path, from its listing entries. A folder that has
    // children already keeps them unless refresh is true; the new children take the folder's
    // check state.
    void setChildrenOfPath(const QString& path, const QVariantList& entries, bool refresh = false);
    // The same with the folder's rows made already (RemoteRows::ofFolder); they take their check
    // states here.
    void setChildRowsOfPath(const QString& path, const QList<TreeNode::Ptr>& rows, bool refresh = false);
    // The folder's listing did not come (refused, failed or cancelled): its next expansion asks
    // again.
    void childrenNotListed(const QString& path);

signals:
    // A folder row without children was expanded: its listing is wanted.
    void childrenWanted(const QString& path);
    // A row that was open before its folder was refreshed has its rows again: the view opens it.
    void expandRequested(const QModelIndex& index);
    // A folder row's listing did not come: the view closes the row, in a later turn of the event
    // loop, before the row may be asked for again.
    void collapseRequested(const QModelIndex& index);

private:
    void setStateDown(TreeNode* node, int state);
    void recomputeAncestors(TreeNode* node);
    void emitRowChanged(TreeNode* node);
    void rememberBelow(const TreeNode& folder);
    void reopenRowsOf(TreeNode* folder);
    void reopenNext();

    TreeNode::Ptr mRoot;
    std::shared_ptr<const RowIconSource> mIconSource;
    bool mIsNewUser = false;
    bool mIsOrkaUser = false;
    QStringList mColumnTitles;
    // The folders asked for since the last whole listing, so an expansion asks once.
    QSet<QString> mWanted;
    // Open rows by path, as the view tells them.
    OpenRows mExpanded;
    // What a refresh found under its folder: the check states and the open rows still to open
    // again, the rows waiting for their listing, and the one being listed.
    QHash<QString, int> mRememberedStates;
    // The paths of the rows the user ticked, since the tree was last listed whole.
    QSet<QString> mTicked;
    QSet<QString> mToReopen;
    QStringList mReopenQueue;
    QString mReopening;
};
