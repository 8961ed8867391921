/*
 * Keeps a list of remote paths in step with the check states of a tree, in two ways. click()
 * writes the state to the tree and patches the list around the clicked row, while
 * fetchItemsSelectedForRestore() empties the list and walks down from the top rows through mixed
 * folders to the ticked ones. Both add rows through addFilesToRestoreSet(), which folds a complete
 * group of sibling files into their folder. Replacing snapshot roots is a separate step that
 * belongs after a rebuild, because a rebuild starts from an empty list and would undo it.
 */
#include "RestoreSetModel.h"

#include "RemoteTreeModel.h"
#include "SimpleNodeData.h"
#include "TreeNode.h"

#include <algorithm>

namespace {

const QString kSnapshotPrefix = QStringLiteral("/BackUp_nightly");

// A row without data counts as unchecked.
int stateOf(const TreeNode& node) {
    const SimpleNodeData* data = node.simpleNodeData();
    return data ? data->isChecked() : SimpleNodeData::kUnchecked;
}

bool isGroup(const TreeNode& node) {
    const SimpleNodeData* data = node.simpleNodeData();
    return data && data->isGroup();
}

// A mixed row without child rows has nothing to descend into; as it is not checked either, the
// rebuild passes it over.
bool isMixedWithChildren(const TreeNode& node) {
    return stateOf(node) == SimpleNodeData::kMixed && node.numberOfChildren() > 0;
}

} // namespace

RestoreSetModel::RestoreSetModel(RemoteTreeModel* tree, QObject* parent) : QObject(parent), mTree(tree) {}

bool RestoreSetModel::isTopRow(const TreeNode* node) const {
    return node->nodeParent() == mTree->root().get();
}

void RestoreSetModel::click(const QModelIndex& index, int checkState) {
    TreeNode* node = mTree->nodeOf(index);
    if (!node)
        return;
    const bool ticked = checkState != Qt::Unchecked;
    // The tree is written before the walk because traverseWholeTree() reads the row's state back
    // from the node and is not given checkState.
    mTree->setData(index, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    if (!ticked)
        deleteFilesFromRestoreSet(node);
    traverseWholeTree(node);
}

void RestoreSetModel::traverseWholeTree(TreeNode* node) {
    const int state = stateOf(*node);
    if (state == SimpleNodeData::kChecked) {
        addFilesToRestoreSet(node);
        return;
    }
    if (state == SimpleNodeData::kUnchecked || node->numberOfChildren() == 0) {
        deleteFilesFromRestoreSet(node);
        return;
    }
    // Only a mixed row with children gets here. A mixed child first loses its own entry, then the
    // recursion adds the ticked rows below it.
    for (const TreeNode::Ptr& child : node->children()) {
        if (stateOf(*child) == SimpleNodeData::kChecked)
            addFilesToRestoreSet(child.get());
        else
            deleteFilesFromRestoreSet(child.get());
        if (child->numberOfChildren() > 0)
            traverseWholeTree(child.get());
    }
}

void RestoreSetModel::addFilesToRestoreSet(TreeNode* node) {
    const QString path = node->nodePath();
    mNodes.insert(path, node);
    if (mSet.contains(path))
        return;
    // A folder goes in whole, listed or not; only a file gives way to its folder.
    if (node->numberOfChildren() > 0 || isGroup(*node)) {
        // The folder's entry stands for its direct children, so theirs go: [/a/x, /a/y] with
        // folder /a added becomes [/a].
        for (const TreeNode::Ptr& child : node->children())
            mSet.removeAll(child->nodePath());
        mSet.append(path);
        return;
    }
    // An entry for a folder above would cover more than this file, so adding /a/b/x.txt takes out
    // both /a/b and /a.
    for (TreeNode* ancestor = node->nodeParent(); ancestor; ancestor = ancestor->nodeParent())
        mSet.removeAll(ancestor->nodePath());
    mSet.append(path);
    TreeNode* parent = node->nodeParent();
    // A set with fewer entries than the folder has children cannot hold them all, so 2 entries
    // against 5 children stop here without a lookup of each. Rows directly under the root are not
    // folded, since the root is not an entry to restore.
    if (!parent || parent == mTree->root().get() || mSet.size() < parent->numberOfChildren())
        return;
    const QList<TreeNode::Ptr> siblings = parent->children();
    const bool all = std::all_of(siblings.cbegin(), siblings.cend(), [this](const TreeNode::Ptr& sibling) {
        return mSet.contains(sibling->nodePath());
    });
    if (!all)
        return;
    // With x and y as the only children of /a, adding /a/y to [/a/x] ends as [/a]. The fold goes
    // up one level and is not repeated for the parent's own siblings.
    for (const TreeNode::Ptr& sibling : siblings)
        mSet.removeAll(sibling->nodePath());
    mSet.append(parent->nodePath());
}

void RestoreSetModel::deleteFilesFromRestoreSet(TreeNode* node) {
    mNodes.remove(node->nodePath());
    mSet.removeAll(node->nodePath());
}

QStringList RestoreSetModel::fetchItemsSelectedForRestore() {
    mSet.clear();
    for (const TreeNode::Ptr& top : mTree->root()->children()) {
        if (isMixedWithChildren(*top)) {
            traverseTreeForRestore(top.get());
            continue;
        }
        if (stateOf(*top) != SimpleNodeData::kChecked)
            continue;
        const TreeNode* ancestor = mainAncestor(top.get());
        const TreeNode* parent = top->nodeParent();
        // A row that already has an entry, or whose parent or main ancestor has one, is covered
        // and must not be added again.
        if ((ancestor && mSet.contains(ancestor->nodePath())) ||
            (parent && mSet.contains(parent->nodePath())) || mSet.contains(top->nodePath()))
            continue;
        addTickedWithin(top.get());
    }
    return mSet;
}

void RestoreSetModel::traverseTreeForRestore(TreeNode* node) {
    if (stateOf(*node) != SimpleNodeData::kMixed)
        return;
    for (const TreeNode::Ptr& child : node->children()) {
        if (isMixedWithChildren(*child))
            traverseTreeForRestore(child.get());
        else if (stateOf(*child) == SimpleNodeData::kChecked && !mSet.contains(child->nodePath()))
            addTickedWithin(child.get());
    }
}

// A ticked row goes into the set whole, unless the user ticked rows inside it and not the row
// itself: then those rows go in.
void RestoreSetModel::addTickedWithin(TreeNode* node) {
    const QString path = node->nodePath();
    // A tick on the row itself wins over ticks inside it. If the user ticked just the two folders
    // /a/x and /a/y and /a became ticked through them, /a fails both tests and the two are added
    // one by one; folders do not fold, so both stay in the set.
    if (mTree->wasTicked(path) || !mTree->holdsTickedRowInside(path)) {
        addFilesToRestoreSet(node);
        return;
    }
    for (const TreeNode::Ptr& child : node->children())
        if (stateOf(*child) == SimpleNodeData::kChecked && !mSet.contains(child->nodePath()))
            addTickedWithin(child.get());
}

// The nearest ancestor whose own parent is "/", else the topmost one.
TreeNode* RestoreSetModel::mainAncestor(TreeNode* node) {
    TreeNode* ancestor = node->nodeParent();
    if (!ancestor)
        return nullptr;
    // For /a/b/c under a root named "/", the walk starts at /a/b, whose parent is /a, moves up to
    // /a, whose parent is "/", and returns /a.
    while (ancestor->nodeParent()) {
        if (ancestor->nodeParent()->nodePath() == QLatin1String("/"))
            return ancestor;
        ancestor = ancestor->nodeParent();
    }
    return ancestor;
}

QStringList RestoreSetModel::snapshotRootsOf(const QStringList& set) {
    QStringList entries;
    for (const QString& entry : set) {
        // The leading slash gives an empty first part, so "/BackUp_nightly.3_alice" splits into 2
        // parts and is taken, while "/BackUp_nightly.3_alice/Users" splits into 3 and is not.
        if (entry.startsWith(kSnapshotPrefix) && entry.split('/').size() == 2)
            entries << entry;
    }
    return entries;
}

void RestoreSetModel::replaceSnapshotRoots(const QMap<QString, QStringList>& listedNames) {
    mSet = withSnapshotRootsReplaced(mSet, *mTree, listedNames);
}

QStringList RestoreSetModel::withSnapshotRootsReplaced(QStringList set, const RemoteTreeModel& tree,
                                                       const QMap<QString, QStringList>& listedNames) {
    const QStringList roots = snapshotRootsOf(set);
    QStringList collected;
    for (const QString& root : roots) {
        if (const TreeNode* row = tree.nodeAtPath(root)) {
            for (const TreeNode::Ptr& child : row->children()) {
                if (!collected.contains(child->nodePath()))
                    collected << child->nodePath();
            }
        }
        for (const QString& name : listedNames.value(root)) {
            const QString path = root + "/" + name;
            if (!collected.contains(path))
                collected << path;
        }
    }
    if (collected.isEmpty())
        return set;
    // Going backwards keeps the indexes still to be visited valid when an entry is removed.
    for (qsizetype i = set.size() - 1; i >= 0; --i) {
        if (roots.contains(set.at(i)))
            set.removeAt(i);
    }
    // The children go to the end: ["/BackUp_nightly.1_u", "/docs"] with the one child Users
    // becomes ["/docs", "/BackUp_nightly.1_u/Users"].
    return set + collected;
}
