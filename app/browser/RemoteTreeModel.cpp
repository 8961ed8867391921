/*
 * Keeps a tree of remote rows that is filled folder by folder and presents it to item views. An
 * index carries a raw node pointer, while what must outlive a rebuild is kept by remote path. A
 * view's expansion goes through fetchMore() to childrenWanted(), and the answer comes back by
 * setChildRowsOfPath() or childrenNotListed(). A refresh records what it is about to remove, swaps
 * the rows and then lists the formerly open folders from a queue, one at a time. A check-box click
 * writes its state downwards, then recomputes the ancestors upwards.
 */
#include "RemoteTreeModel.h"

#include "BackupExclusions.h"
#include "RemoteColumnText.h"
#include "RemoteRows.h"
#include "SimpleNodeData.h"
#include "SimpleTreeNode.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <algorithm>
#include <functional>

namespace {

const QString kSnapshotPrefix = QStringLiteral("/BackUp_nightly");

// A state that is neither mixed nor unchecked shows as checked.
Qt::CheckState checkStateOf(int state) {
    if (state == SimpleNodeData::kMixed)
        return Qt::PartiallyChecked;
    return state == SimpleNodeData::kUnchecked ? Qt::Unchecked : Qt::Checked;
}

// A node without data counts as unchecked, so its parent cannot come out fully checked in
// recomputeAncestors().
int stateOf(const TreeNode& node) {
    const SimpleNodeData* data = node.simpleNodeData();
    return data ? data->isChecked() : SimpleNodeData::kUnchecked;
}

bool isGroup(const TreeNode& node) {
    const SimpleNodeData* data = node.simpleNodeData();
    return data && data->isGroup();
}

QString nameOf(const TreeNode& node) {
    const SimpleNodeData* data = node.simpleNodeData();
    return data ? data->name() : QString();
}

} // namespace

RemoteTreeModel::RemoteTreeModel(QObject* parent)
    : QAbstractItemModel(parent), mRoot(SimpleTreeNode::treeFromRemotePath("/", {})) {}

RemoteTreeModel::~RemoteTreeModel() = default;

void RemoteTreeModel::setIconSource(std::shared_ptr<const RowIconSource> source) {
    mIconSource = std::move(source);
    if (mRoot->numberOfChildren() > 0)
        emit dataChanged(index(0, NameColumn), index(mRoot->numberOfChildren() - 1, NameColumn),
                         {Qt::DecorationRole});
}

void RemoteTreeModel::setIsNewUser(bool isNewUser) {
    mIsNewUser = isNewUser;
}

void RemoteTreeModel::setIsOrkaUser(bool isOrkaUser) {
    if (mIsOrkaUser == isOrkaUser)
        return;
    mIsOrkaUser = isOrkaUser;
    emit headerDataChanged(Qt::Horizontal, VersionColumn, VersionColumn);
    if (mRoot->numberOfChildren() > 0)
        emit dataChanged(index(0, VersionColumn), index(mRoot->numberOfChildren() - 1, VersionColumn),
                         {Qt::DisplayRole});
}

// Kept by path, not by node: a refresh replaces the nodes, and rememberBelow() must still find
// which rows were open.
void RemoteTreeModel::setExpanded(const QModelIndex& index, bool expanded) {
    if (index.isValid())
        mExpanded.set(nodeOf(index)->nodePath(), expanded);
}

// The invalid index stands for the root, as in Qt's models. The pointer in a valid one is not
// owned, so it holds only while the tree keeps that node.
TreeNode* RemoteTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : mRoot.get();
}

// The root, a null node and a node its parent does not list all give the invalid index; callers
// rely on this to tell a top row's parent or to skip a signal.
QModelIndex RemoteTreeModel::indexOfNode(const TreeNode* node, int column) const {
    if (!node || node == mRoot.get() || !node->nodeParent())
        return {};
    const int row = node->nodeParent()->indexOfChild(node);
    return row < 0 ? QModelIndex() : createIndex(row, column, const_cast<TreeNode*>(node));
}

// Goes down one level per component and compares whole paths: for "/docs/old" it looks for "/docs"
// among the top rows, then for "/docs/old" among that row's children. Empty components are
// skipped, so "/" and an empty path both give the root. Only rows already listed can be found.
TreeNode* RemoteTreeModel::nodeAtPath(const QString& path) const {
    TreeNode* node = mRoot.get();
    QString walked;
    for (const QString& component : path.split('/', Qt::SkipEmptyParts)) {
        walked += "/" + component;
        TreeNode* next = nullptr;
        for (int i = 0; i < node->numberOfChildren() && !next; ++i) {
            TreeNode* child = node->childAtIndex(i).get();
            if (child->nodePath() == walked)
                next = child;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

RowIcon RemoteTreeModel::rowIconOf(const TreeNode& node) const {
    const QString name = nameOf(node);
    if (!TSUtility::isRemoteDirectory(node.nodePath()))
        return {RowIcon::Kind::File, name};
    const TreeNode* parent = node.nodeParent();
    // The prefix test takes in the snapshot folder itself and whatever lies deeper: a "_MAC"
    // folder directly in "/BackUp_nightly_1" qualifies, and so does one further down. Under an
    // ordinary folder it is a plain folder.
    const bool computerPlace =
        parent == mRoot.get() || (parent && parent->nodePath().startsWith(kSnapshotPrefix));
    if (!mIsNewUser && computerPlace && name.endsWith(QLatin1String("_MAC")))
        return {RowIcon::Kind::Computer, name};
    return {RowIcon::Kind::Folder, name};
}

QModelIndex RemoteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only first-column indexes have children, as Qt expects of tree models; index(), rowCount()
    // and hasChildren() must agree on this.
    if (column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != CheckColumn))
        return {};
    const TreeNode::Ptr child = nodeOf(parent)->childAtIndex(row);
    return child ? createIndex(row, column, child.get()) : QModelIndex();
}

QModelIndex RemoteTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // A top row's parent is the root, which indexOfNode() turns into the invalid index.
    return indexOfNode(nodeOf(child)->nodeParent());
}

int RemoteTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != CheckColumn)
        return 0;
    return nodeOf(parent)->numberOfChildren();
}

int RemoteTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

bool RemoteTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return mRoot->numberOfChildren() > 0;
    // A folder says it has children before its listing is known; otherwise the view would offer no
    // way to open it and fetchMore() would not be reached.
    return parent.column() == CheckColumn &&
           (isGroup(*nodeOf(parent)) || nodeOf(parent)->numberOfChildren() > 0);
}

QVariant RemoteTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const TreeNode& node = *nodeOf(index);
    if (index.column() == CheckColumn) {
        if (role == Qt::CheckStateRole)
            return checkStateOf(stateOf(node));
        return role == kPathRole ? QVariant(node.nodePath()) : QVariant();
    }
    if (index.column() == NameColumn && role == Qt::DecorationRole && mIconSource)
        return mIconSource->icon(rowIconOf(node));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return nameOf(node);
    case SizeColumn:
        return RemoteColumnText::size(node.fileSize(), isGroup(node));
    case DateColumn:
        return RemoteColumnText::modifiedDate(node.modDate());
    case VersionColumn:
        return RemoteColumnText::fileVersion(node.fileVersion(), mIsOrkaUser);
    default:
        return {};
    }
}

QVariant RemoteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    // The version column ignores whatever title was set at its place.
    if (section == VersionColumn)
        return RemoteColumnText::versionHeader(mIsOrkaUser);
    return mColumnTitles.value(section);
}

void RemoteTreeModel::setColumnTitles(const QStringList& titles) {
    mColumnTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

Qt::ItemFlags RemoteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CheckColumn)
        flags |= Qt::ItemIsUserCheckable;
    // Tells the view that a file row can never be opened.
    if (!isGroup(*nodeOf(index)))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool RemoteTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != CheckColumn || role != Qt::CheckStateRole)
        return false;
    // Anything but Unchecked means checked, so a partially checked value ticks the row.
    const int state = value.toInt() == Qt::Unchecked ? SimpleNodeData::kUnchecked : SimpleNodeData::kChecked;
    TreeNode* node = nodeOf(index);
    // A click outranks what a refresh remembered of the rows below.
    mRememberedStates.removeIf([node](const auto& remembered) {
        return BackupExclusions::isSameOrInside(remembered.key(), node->nodePath());
    });
    // Ticks at or below the row are dropped before its own is added: the newest click replaces
    // them, and an untick leaves none there.
    mTicked.removeIf(
        [node](const QString& ticked) { return BackupExclusions::isSameOrInside(ticked, node->nodePath()); });
    if (state == SimpleNodeData::kChecked)
        mTicked.insert(node->nodePath());
    // Down before up: the ancestors are worked out from their children's states, which must
    // already be the new ones.
    setStateDown(node, state);
    recomputeAncestors(node);
    return true;
}

// The folder's own tick does not count, only those strictly inside it.
bool RemoteTreeModel::holdsTickedRowInside(const QString& folder) const {
    return std::any_of(mTicked.cbegin(), mTicked.cend(), [&folder](const QString& ticked) {
        return ticked != folder && BackupExclusions::isSameOrInside(ticked, folder);
    });
}

// Reaches only the rows listed so far; rows that come later get their state in
// setChildRowsOfPath().
void RemoteTreeModel::setStateDown(TreeNode* node, int state) {
    if (SimpleNodeData* data = node->simpleNodeData())
        data->setIsCheckValue(state);
    emitRowChanged(node);
    for (int i = 0; i < node->numberOfChildren(); ++i)
        setStateDown(node->childAtIndex(i).get(), state);
}

// Works from the nearest ancestor up, so each level reads the state just written below it. One
// checked and one unchecked child make the parent mixed, and a mixed child fails both tests, so
// the folders above become mixed too. The root is left out, as it has no row.
void RemoteTreeModel::recomputeAncestors(TreeNode* node) {
    for (TreeNode* parent = node->nodeParent(); parent && parent != mRoot.get();
         parent = parent->nodeParent()) {
        const QList<TreeNode::Ptr> children = parent->children();
        const bool allOn = std::all_of(children.cbegin(), children.cend(), [](const auto& child) {
            return stateOf(*child) == SimpleNodeData::kChecked;
        });
        const bool allOff = std::all_of(children.cbegin(), children.cend(), [](const auto& child) {
            return stateOf(*child) == SimpleNodeData::kUnchecked;
        });
        if (SimpleNodeData* data = parent->simpleNodeData())
            data->setIsCheckValue(allOn    ? SimpleNodeData::kChecked
                                  : allOff ? SimpleNodeData::kUnchecked
                                           : SimpleNodeData::kMixed);
        emitRowChanged(parent);
    }
}

void RemoteTreeModel::emitRowChanged(TreeNode* node) {
    const QModelIndex row = indexOfNode(node);
    if (row.isValid())
        emit dataChanged(row, row, {Qt::CheckStateRole});
}

bool RemoteTreeModel::canFetchMore(const QModelIndex& parent) const {
    if (!parent.isValid() || parent.column() != CheckColumn)
        return false;
    const TreeNode& node = *nodeOf(parent);
    // A path stays in mWanted after its listing arrives, so a folder that proved empty is not
    // asked for at each expansion; refreshing a folder above it or replacing the tree allows it
    // again.
    return isGroup(node) && node.numberOfChildren() == 0 && !mWanted.contains(node.nodePath());
}

void RemoteTreeModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const QString path = nodeOf(parent)->nodePath();
    // Marked before the signal, since a receiver called directly may answer, or the view may ask
    // again, before emit returns.
    mWanted.insert(path);
    emit childrenWanted(path);
}

void RemoteTreeModel::setRootListing(const QVariantList& entries) {
    setRootRows(RemoteRows::ofRoot(entries));
}

void RemoteTreeModel::setRootRows(const QList<TreeNode::Ptr>& rows) {
    // The old nodes die with the old root, so the swap must lie within the reset, which makes
    // views give up their indexes. Everything kept by path described the old tree and goes with
    // it.
    beginResetModel();
    mRoot = SimpleTreeNode::remoteRoot("/", rows);
    mWanted.clear();
    mExpanded.clear();
    mRememberedStates.clear();
    mTicked.clear();
    mToReopen.clear();
    mReopenQueue.clear();
    mReopening.clear();
    endResetModel();
}

void RemoteTreeModel::setChildrenOfPath(const QString& path, const QVariantList& entries, bool refresh) {
    setChildRowsOfPath(path, RemoteRows::ofFolder(path, entries), refresh);
}

void RemoteTreeModel::setChildRowsOfPath(const QString& path, const QList<TreeNode::Ptr>& rows,
                                         bool refresh) {
    // The awaited listing has come, whatever becomes of it below; left set, this would keep
    // reopenNext() from going on.
    if (path == mReopening)
        mReopening.clear();
    TreeNode* node = nodeAtPath(path);
    if (!node || node == mRoot.get()) {
        TSLogger::logInteractiveTrace(
            "A listing came for a folder the tree no longer shows; it was dropped.");
        // The queue must move on even when a listing is dropped, or the remaining rows would stay
        // closed.
        reopenNext();
        return;
    }
    const QModelIndex parent = indexOfNode(node);
    // Must come before the removal below, which takes away the nodes it reads.
    if (refresh)
        rememberBelow(*node);
    if (node->numberOfChildren() > 0) {
        if (!refresh) {
            reopenNext();
            return;
        }
        beginRemoveRows(parent, 0, node->numberOfChildren() - 1);
        node->setChildren({});
        endRemoveRows();
    }
    // A remembered state wins over the folder's. States are set before the rows are inserted, so
    // the view reads the right ones at once and needs no further signal.
    const int folderState = stateOf(*node);
    for (const TreeNode::Ptr& child : rows) {
        const auto remembered = mRememberedStates.constFind(child->nodePath());
        child->simpleNodeData()->setIsCheckValue(remembered != mRememberedStates.cend() ? *remembered
                                                                                        : folderState);
    }
    if (!rows.isEmpty()) {
        beginInsertRows(parent, 0, int(rows.size()) - 1);
        node->setChildren(rows);
        endInsertRows();
    }
    // Only after the insertion, so that the view is asked to open a row that has its children.
    reopenRowsOf(node);
    reopenNext();
}

void RemoteTreeModel::childrenNotListed(const QString& path) {
    // Another listing took the place of the reopening one: the reopening goes on after it.
    if (path == mReopening) {
        // Once no longer marked as wanted, the path is asked for anew when reopenNext() reaches
        // it, instead of being waited for. It goes to the front to keep its turn.
        mWanted.remove(path);
        mReopening.clear();
        mReopenQueue.prepend(path);
        return;
    }
    // An open row without rows would say the folder is empty: it closes, and opening it again asks
    // again. The view asks for an open row's rows at each of its layout passes: the row stays
    // asked for until the view has closed it, so that one refusal is not asked again and again.
    const TreeNode* node = nodeAtPath(path);
    // With no row to close, or with rows already there, the path may be asked for again right
    // away.
    if (!node || node == mRoot.get() || node->numberOfChildren() > 0) {
        mWanted.remove(path);
        return;
    }
    emit collapseRequested(indexOfNode(node));
    // The model is the context object, so the call is discarded if the model is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, path] { mWanted.remove(path); }, Qt::QueuedConnection);
}

// The rows below the folder go; what they were is kept for the rows that come back, and their
// folders may be listed again.
void RemoteTreeModel::rememberBelow(const TreeNode& folder) {
    // The folder itself is noted whether or not it was open; this is what makes reopenRowsOf() act
    // on its new rows.
    mToReopen.insert(folder.nodePath());
    // A std::function, because a plain lambda cannot call itself by name.
    std::function<void(const TreeNode&)> walk = [&](const TreeNode& node) {
        for (int i = 0; i < node.numberOfChildren(); ++i) {
            const TreeNode& child = *node.childAtIndex(i);
            mRememberedStates.insert(child.nodePath(), stateOf(child));
            mWanted.remove(child.nodePath());
            if (mExpanded.contains(child.nodePath()))
                mToReopen.insert(child.nodePath());
            walk(child);
        }
    };
    walk(folder);
}

// Does nothing for an ordinary first listing, whose folder is not in mToReopen. Open children are
// only queued here and stay in the set until their own rows arrive and bring them back to this
// method. An open row below a closed one is not reached: with "/a/b" closed, "/a/b/c" stays in the
// set until reopenNext() clears it.
void RemoteTreeModel::reopenRowsOf(TreeNode* folder) {
    if (!mToReopen.remove(folder->nodePath()))
        return;
    emit expandRequested(indexOfNode(folder));
    for (int i = 0; i < folder->numberOfChildren(); ++i) {
        const QString path = folder->childAtIndex(i)->nodePath();
        if (mToReopen.contains(path))
            mReopenQueue << path;
    }
}

// One listing at a time. A row that got its rows meanwhile, or is gone, needs none; one whose
// listing was asked for otherwise (the view's own expansion) waits for that listing.
void RemoteTreeModel::reopenNext() {
    while (mReopening.isEmpty() && !mReopenQueue.isEmpty()) {
        const QString path = mReopenQueue.takeFirst();
        const TreeNode* node = nodeAtPath(path);
        if (!node || node->numberOfChildren() > 0) {
            mToReopen.remove(path);
            continue;
        }
        // Set before the signal, because childrenNotListed() recognises the reopening by it, even
        // when called from within the emit.
        mReopening = path;
        if (!mWanted.contains(path)) {
            mWanted.insert(path);
            // The controller may refuse at once and put the row back in the queue.
            emit childrenWanted(path);
        }
        // Leaves rather than loops: after a refusal at once the same path is first in the queue
        // again, and looping would ask for it without end.
        return;
    }
    // The remembered states serve the whole chain of listings, so they go only when nothing is
    // queued or under way. Folders opened after that give their rows their own state.
    if (mReopening.isEmpty() && mReopenQueue.isEmpty()) {
        mRememberedStates.clear();
        mToReopen.clear();
    }
}
