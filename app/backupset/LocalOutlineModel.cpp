/*
 * Presents the set's tree as an item model whose indexes carry the node pointer, and fills it
 * level by level. fetchMore marks a path as pending and lists it on a worker, listed puts the
 * result into the tree on the model's own thread, and reopenRows then asks for the next level that
 * was open. The workers get copies of the path, the rules and the generation and leave the tree,
 * mPending and mListed alone. A rebuild raises the generation, which outdates listings still under
 * way. Until the set has a root the model has no rows.
 */
#include "LocalOutlineModel.h"

#include "BackupExclusions.h"
#include "Extention.h"
#include "SimpleNodeData.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {

Qt::CheckState checkStateOf(int state) {
    if (state == BackupSetModel::kChecked)
        return Qt::Checked;
    return state == BackupSetModel::kMixed ? Qt::PartiallyChecked : Qt::Unchecked;
}

int stateOfCheck(const QVariant& value) {
    switch (value.value<Qt::CheckState>()) {
    case Qt::Checked:
        return BackupSetModel::kChecked;
    case Qt::PartiallyChecked:
        return BackupSetModel::kMixed;
    // Any value that is neither checked nor partially checked counts as unchecked.
    default:
        return BackupSetModel::kUnchecked;
    }
}

bool isGroup(const TreeNode* node) {
    const SimpleNodeData* data = node->simpleNodeData();
    return data && data->isGroup();
}

} // namespace

LocalOutlineModel::LocalOutlineModel(BackupSetModel& set, QObject* parent)
    : QAbstractItemModel(parent), mSet(set) {
    // At most two folders are listed at once; further listings wait in the pool's queue.
    mWorkers.setMaxThreadCount(2);
}

// A listing still running must not call into a model that is gone.
LocalOutlineModel::~LocalOutlineModel() {
    // Results the workers have already queued for this object are discarded by Qt when it is
    // destroyed.
    mWorkers.waitForDone();
}

void LocalOutlineModel::setExclusions(const QVariantMap& userExclusions) {
    mExclusions = userExclusions;
    // Exclusions change only the colour of rows, so the rows stay and are merely announced as
    // changed. There is no root to announce before the set has a tree.
    if (mSet.root())
        statesChanged(mSet.root());
}

void LocalOutlineModel::showPlace(const QString& place) {
    // The old nodes go away inside the reset, because indexes hold pointers to them. mPending must
    // be emptied as well, or a path still being listed for the old tree could not be asked for in
    // the new one. mExpanded is kept on purpose, since reopenRows needs it.
    beginResetModel();
    ++mGeneration;
    mPending.clear();
    mListed.clear();
    mPlace = place;
    mSet.selectPlace(place, false);
    endResetModel();
    // The first level is asked for after the reset, when the root is that of the new place.
    fetchMore(QModelIndex());
}

void LocalOutlineModel::setExpanded(const QModelIndex& index, bool expanded) {
    if (index.isValid())
        mExpanded.set(nodeOf(index)->nodePath(), expanded);
}

QStringList LocalOutlineModel::expandedPaths() const {
    return mExpanded.sortedPaths();
}

// The listed rows that were open are listed in turn, each asked to open once it has its rows.
void LocalOutlineModel::reopenRows(const QModelIndex& parent) {
    // If /a and /a/b were open, the listing of /a asks the view to open /a and starts the listing
    // of /a/b, whose arrival asks for /a/b in turn.
    if (parent.isValid() && mExpanded.contains(nodeOf(parent)->nodePath()))
        emit expandRequested(parent);
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, kNameColumn, parent);
        if (mExpanded.contains(nodeOf(child)->nodePath()))
            fetchMore(child);
    }
}

TreeNode* LocalOutlineModel::nodeOf(const QModelIndex& index) const {
    // An invalid index stands for the root, which may be null, so callers that accept one must
    // check the result.
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : mSet.root();
}

QModelIndex LocalOutlineModel::indexOfNode(TreeNode* node, int column) const {
    // The root has no row of its own and maps to the invalid index.
    if (!node || node == mSet.root() || !node->nodeParent())
        return {};
    return createIndex(node->nodeParent()->indexOfChild(node), column, node);
}

QModelIndex LocalOutlineModel::indexOfPath(const QString& path) const {
    TreeNode* node = mSet.root();
    // Goes down one level at a time into the child that is the path or contains it. For /a/b/c
    // below a root /a this visits /a/b and then /a/b/c; if no listed child fits, the result is the
    // invalid index.
    while (node && node->nodePath() != path) {
        TreeNode* next = nullptr;
        for (const TreeNode::Ptr& child : node->children()) {
            if (BackupExclusions::isSameOrInside(path, child->nodePath())) {
                next = child.get();
                break;
            }
        }
        node = next;
    }
    return indexOfNode(node);
}

QModelIndex LocalOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    const TreeNode* node = nodeOf(parent);
    if (!node || row < 0 || row >= node->numberOfChildren() || column < 0 || column >= kColumnCount ||
        (parent.isValid() && parent.column() != kNameColumn))
        return {};
    return createIndex(row, column, node->childAtIndex(row).get());
}

QModelIndex LocalOutlineModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return indexOfNode(nodeOf(child)->nodeParent());
}

int LocalOutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != kNameColumn)
        return 0;
    const TreeNode* node = nodeOf(parent);
    return node ? node->numberOfChildren() : 0;
}

int LocalOutlineModel::columnCount(const QModelIndex&) const {
    return kColumnCount;
}

bool LocalOutlineModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return rowCount(parent) > 0;
    if (parent.column() != kNameColumn)
        return false;
    const TreeNode* node = nodeOf(parent);
    // A folder not listed yet claims to have children so that the view lets the user open it. Once
    // listed and found empty, it no longer does.
    return node->numberOfChildren() > 0 || (isGroup(node) && !mListed.contains(node->nodePath()));
}

bool LocalOutlineModel::canFetchMore(const QModelIndex& parent) const {
    const TreeNode* node = nodeOf(parent);
    if (!node || (parent.isValid() && parent.column() != kNameColumn) || node->numberOfChildren() > 0)
        return false;
    const QString path = node->nodePath();
    // The root may be fetched without being a group. mPending prevents a second listing of the
    // same folder while one is under way, and mListed prevents an empty folder from being listed
    // again and again.
    return (!parent.isValid() || isGroup(node)) && !mListed.contains(path) && !mPending.contains(path);
}

void LocalOutlineModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const QString path = nodeOf(parent)->nodePath();
    mPending.insert(path);
    const quint64 generation = mGeneration;
    const LocalTreeRules rules = mSet.rules();
    mWorkers.start([this, generation, path, rules] {
        const QList<TreeNode::Ptr> children = BackupSetModel::listing(path, rules);
        // The queued call runs listed on the model's thread, where the tree and the views may be
        // touched.
        QMetaObject::invokeMethod(
            this, [this, generation, path, children] { listed(generation, path, children); },
            Qt::QueuedConnection);
    });
}

void LocalOutlineModel::listed(quint64 generation, const QString& path,
                               const QList<TreeNode::Ptr>& children) {
    // This test comes before mPending is changed: an outdated listing of a path must not clear the
    // mark of a newer one for the same path.
    if (generation != mGeneration)
        return;
    mPending.remove(path);
    mListed.insert(path);
    const QModelIndex parent = indexOfPath(path);
    TreeNode* node = nodeOf(parent);
    // indexOfPath gives the invalid index both for the root and for a path it did not find, and
    // nodeOf turns both into the root. Comparing the paths tells them apart, so rows never end up
    // under the wrong folder.
    if (!node || node->nodePath() != path || node->numberOfChildren() > 0)
        return;
    if (children.isEmpty()) {
        // An empty result can also mean that the folder could not be read, which is worth a trace.
        if (!QFileInfo(path).isReadable())
            TSLogger::logInteractiveTrace(QStringLiteral("A folder of the local tree could not be listed: ") +
                                          path);
        // The row has just lost its claim to have children, so the view is told to look at it
        // again.
        if (parent.isValid())
            emit dataChanged(parent, parent);
        return;
    }
    // The node has no children at this point, so the new rows start at 0, and the announced range
    // must match what insertListing adds.
    beginInsertRows(parent, 0, int(children.size()) - 1);
    mSet.insertListing(node, children);
    endInsertRows();
    reopenRows(parent);
}

void LocalOutlineModel::waitForListings() {
    // One pass is not enough, because a listing that arrives can start others through reopenRows.
    // Sending the posted calls here delivers results without an event loop, and it must happen on
    // the model's thread.
    while (!mPending.isEmpty()) {
        mWorkers.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

// A tick can change any row of the tree: its descendants, its ancestors and, through the set,
// rows elsewhere. One change per listed level tells the view.
void LocalOutlineModel::statesChanged(TreeNode* node) {
    if (node->numberOfChildren() == 0)
        return;
    const QModelIndex parent = indexOfNode(node);
    // Only the name column shows the tick and the exclusion colour, so the other columns are left
    // out.
    emit dataChanged(index(0, kNameColumn, parent), index(node->numberOfChildren() - 1, kNameColumn, parent),
                     {Qt::CheckStateRole, Qt::ForegroundRole});
    for (const TreeNode::Ptr& child : node->children())
        statesChanged(child.get());
}

QVariant LocalOutlineModel::nameData(TreeNode* node, int role) const {
    switch (role) {
    case Qt::DisplayRole: {
        const SimpleNodeData* data = node->simpleNodeData();
        return data ? data->name() : QString();
    }
    case Qt::CheckStateRole:
        return checkStateOf(mSet.stateOf(node));
    case Qt::ForegroundRole:
        if (BackupExclusions::isInUserExclusion(node->nodePath(), mExclusions))
            return Extention::lightRedColor();
        return {};
    case Qt::DecorationRole:
        return mIcons ? QVariant(mIcons(node->nodePath())) : QVariant();
    default:
        return {};
    }
}

// Program bundles and photo libraries show no size: their size is that of a folder.
QString LocalOutlineModel::sizeText(TreeNode* node) const {
    const QString path = node->nodePath();
    // The bundle test looks at the end of the path only, while the library test matches anywhere
    // in it, so a file inside the library shows no size either.
    if (isGroup(node) || path.endsWith(QLatin1String(".app")) ||
        path.contains(QLatin1String("iPhoto Library")))
        return {};
    return TSUtility::formatedFileSizeAsString(QFileInfo(path).size());
}

QVariant LocalOutlineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    TreeNode* node = nodeOf(index);
    if (role == kPathRole)
        return node->nodePath();
    if (index.column() == kNameColumn)
        return nameData(node, role);
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == kSizeColumn)
        return sizeText(node);
    // Size and date are read from the disk at each request and are not kept in the node.
    return QLocale().toString(QFileInfo(node->nodePath()).lastModified(), QLocale::ShortFormat);
}

bool LocalOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kNameColumn || role != Qt::CheckStateRole)
        return false;
    const bool notice = mSet.click(nodeOf(index), stateOfCheck(value));
    // The views are told first, then backupSetEdited lets the owner save the set, and the Time
    // Machine notice comes last, after directly connected receivers have handled the edit.
    statesChanged(mSet.root());
    emit backupSetEdited();
    if (notice)
        emit timeMachineNoticeDue();
    return true;
}

Qt::ItemFlags LocalOutlineModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The box is not user-tristate, so Qt's standard delegate turns a click on a mixed box into
    // checked and never asks for the mixed state.
    if (index.column() == kNameColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant LocalOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kNameColumn:
        return QStringLiteral("Name");
    case kSizeColumn:
        return QStringLiteral("Size");
    case kModifiedColumn:
        return QStringLiteral("Date Modified");
    default:
        return {};
    }
}
