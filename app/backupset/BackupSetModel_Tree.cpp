/*
 * Keeps the rows of the local tree, the check list and the backup set in step when a place is
 * opened, a row is expanded or clicked, or table rows are removed. An edit runs in a fixed order:
 * the row's own state, the rows below it, its ancestors, and last a walk down from the top row
 * that turns states into set entries. That walk reads what the earlier steps wrote, so it has to
 * come last. A newly listed row takes its state from the check list first, and from the set or its
 * parent only where the list is silent.
 */
#include "BackupSetModel.h"

#include "BackupExclusions.h"
#include "SimpleNodeData.h"
#include "SimpleTreeNode.h"
#include "TSUtility.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("/");
const QString kTimeMachineFolder = QStringLiteral("Backups.backupdb");

} // namespace

int BackupSetModel::nodeState(TreeNode* node) const {
    const SimpleNodeData* data = node->simpleNodeData();
    return data ? data->isChecked() : kUnchecked;
}

// Writes the node and the path's own mark together. Loops over a whole folder write the node data
// alone and leave the state to setEntryState(), since a mark per entry would defeat keeping it
// once for the folder.
void BackupSetModel::setState(TreeNode* node, int state) {
    if (SimpleNodeData* data = node->simpleNodeData())
        data->setIsCheckValue(state);
    setMark(node->nodePath(), state);
}

// The check list wins over the node, and its answer is copied into the node so that nodeState()
// agrees with it afterwards.
int BackupSetModel::stateOf(TreeNode* node) {
    const int state = mark(node->nodePath());
    if (state == kUnknown)
        return nodeState(node);
    if (SimpleNodeData* data = node->simpleNodeData())
        data->setIsCheckValue(state);
    return state;
}

bool BackupSetModel::isTopRow(TreeNode* node) const {
    // Without the test of mRoot, a node that has no parent would match an empty root.
    return mRoot && node->nodeParent() == mRoot.get();
}

TreeNode* BackupSetModel::currentAncestorOf(TreeNode* node) const {
    for (TreeNode* ancestor = node; ancestor; ancestor = ancestor->nodeParent()) {
        if (ancestor == mRoot.get() || isTopRow(ancestor))
            return ancestor;
    }
    return mRoot.get();
}

void BackupSetModel::selectPlace(const QString& place, bool listTopRows) {
    settlePlace(place);
    // Matches the folder itself and not what lies below it, unlike the test in click(), which
    // accepts the name anywhere in the path.
    if (place.endsWith("/" + kTimeMachineFolder))
        updateNodeCheckList(place);
    updateRootFileNodes(place);
    mRoot = std::make_shared<SimpleTreeNode>(SimpleNodeData::groupDataWithName(place));
    mRoot->setNodePath(place);
    // Called for its side effect: insertListing() reads the parent's state from the node, so the
    // new root must first take over what the check list holds.
    stateOf(mRoot.get());
    if (listTopRows)
        insertListing(mRoot.get(), listing(place, mRules));
}

// The place's own state follows from its ancestors: under a ticked folder it is ticked; below a
// mixed one with nothing of it in the set, what it holds is not ticked either.
void BackupSetModel::settlePlace(const QString& place) {
    if (place == kRoot || onVolume(place))
        return;
    if (parentOf(place) == kRoot) {
        if (mark(kRoot) == kChecked)
            setMark(place, kChecked);
        return;
    }
    // Goes from the nearest ancestor upwards and stops before "/": for /a/b/c it looks at /a/b,
    // then /a. A ticked ancestor decides only if the set really covers the place; otherwise the
    // search goes on.
    for (QString ancestor = parentOf(place); ancestor != kRoot; ancestor = parentOf(ancestor)) {
        if (mark(ancestor) == kChecked || mSet.contains(ancestor)) {
            if (mSet.contains(place) || hasParentFileInBackupSet(place)) {
                setMark(place, kChecked);
                return;
            }
        } else if (mark(ancestor) == kMixed && mark(place) == kUnchecked &&
                   !hasParentFileInBackupSet(place)) {
            updateChildNodesOfUncheckedFiles(place);
            return;
        }
    }
}

QList<TreeNode::Ptr> BackupSetModel::listing(const QString& folder, const LocalTreeRules& rules) {
    return SimpleTreeNode::treeFromPath(folder, rules)->children();
}

// A row's children take the row's state when it was ticked; otherwise the states the check list
// remembers, and the row's state for paths it does not know. The state most of them take is kept
// once for the row.
bool BackupSetModel::insertListing(TreeNode* node, const QList<TreeNode::Ptr>& children) {
    if (node->numberOfChildren() > 0 || children.isEmpty())
        return false;
    const QString folder = node->nodePath();
    const int parentState = nodeState(node);
    if (parentState == kChecked) {
        setEntryState(folder, kChecked, &children);
        for (const TreeNode::Ptr& child : children) {
            if (SimpleNodeData* data = child->simpleNodeData())
                data->setIsCheckValue(kChecked);
        }
        node->insertChildren(children, 0);
        return true;
    }
    // Under a mixed row a child nothing is known about shows unticked: with a mark of 1 on one
    // child and none on another, the first shows 1 and the second 0.
    const int fallback = parentState == kMixed ? kUnchecked : parentState;
    const int shared = entryStateOf(folder);
    const bool folderVolume = onVolume(folder);
    // Worked out once for the folder, so that the search for a covering ancestor is not repeated
    // for every child.
    const bool coveredInFolder = !mSet.isEmpty() && ((inSet(folder) && !(folder == kRoot && folderVolume)) ||
                                                     hasParentFileInBackupSet(folder));
    for (const TreeNode::Ptr& child : children) {
        const QString path = child->nodePath();
        const auto own = mCheckList.constFind(path);
        const bool sharesState = takesFolderState(path, folder);
        int state = fallback;
        // The first source that knows the path decides: its own mark, the folder's shared state,
        // then the set. A tick that comes from the set is marked, because the folder's shared
        // state would give 0 instead.
        if (own != mCheckList.cend())
            state = *own;
        else if (shared != kUnknown && sharesState)
            state = shared;
        else if (isCovered(path, folderVolume, coveredInFolder))
            setMark(path, state = kChecked);
        else if (!sharesState)
            setMark(path, state);
        if (SimpleNodeData* data = child->simpleNodeData())
            data->setIsCheckValue(state);
    }
    // A shared state that is already there is kept; a new one is stored only after the children
    // that differ from it have their own marks.
    if (shared == kUnknown)
        mEntryStates.insert(folder, fallback);
    node->insertChildren(children, 0);
    return true;
}

// The set is what runs back up: a path it covers shows ticked even where the list is silent.
bool BackupSetModel::isCovered(const QString& path, bool folderVolume, bool coveredInFolder) const {
    if (mSet.isEmpty())
        return false;
    if (inSet(path))
        return true;
    // The folder's answer holds for a child on the same side of the volume boundary; a child
    // across it has to be looked up by its own path.
    return onVolume(path) == folderVolume ? coveredInFolder : hasParentFileInBackupSet(path);
}

bool BackupSetModel::expand(TreeNode* node) {
    return insertListing(node, listing(node->nodePath(), mRules));
}

bool BackupSetModel::click(TreeNode* node, int value) {
    // A box set to mixed by the click counts as a full tick, so -1 becomes 1 before anything is
    // stored.
    const int state = value == kMixed ? kChecked : value;
    setState(node, state);
    if (state == kUnchecked)
        deleteFilesFromBackupset(node);
    const bool notice = state == kChecked && node->nodePath().contains(kTimeMachineFolder);
    traverseThroughChildren(node);
    traverseThroughAncestor(node, false);
    traverseWholeTree(currentAncestorOf(node));
    mModified = true;
    return notice;
}

void BackupSetModel::traverseThroughChildren(TreeNode* node) {
    if (node->numberOfChildren() == 0)
        return;
    // What lies under a mixed row is unticked here, just as under an unticked one.
    const int state = nodeState(node) == kChecked ? kChecked : kUnchecked;
    const QList<TreeNode::Ptr> children = node->children();
    setEntryState(node->nodePath(), state, &children);
    for (const TreeNode::Ptr& child : children) {
        if (SimpleNodeData* data = child->simpleNodeData())
            data->setIsCheckValue(state);
        traverseThroughChildren(child.get());
    }
}

void BackupSetModel::traverseThroughAncestor(TreeNode* node, bool forDelete) {
    for (TreeNode* parent = node->nodeParent(); parent; parent = parent->nodeParent()) {
        // Mixed is the starting point, and setParentState() replaces it only when the children
        // agree. Going upwards matters, as each parent is judged by the state just given to the
        // one below: with children 1 and 0 a parent stays -1, and so does its own parent.
        setState(parent, kMixed);
        setParentState(parent, forDelete);
    }
}

// A mixed child keeps its parent mixed; a removal also leaves a parent mixed while the set still
// holds something inside it.
void BackupSetModel::setParentState(TreeNode* parent, bool forDelete) {
    bool anyChecked = false;
    bool anyUnchecked = false;
    bool anyMixed = false;
    for (const TreeNode::Ptr& child : parent->children()) {
        const int state = nodeState(child.get());
        anyChecked |= state == kChecked;
        anyUnchecked |= state == kUnchecked;
        anyMixed |= state == kMixed;
    }
    if (!anyMixed && anyUnchecked && !anyChecked)
        setState(parent, kUnchecked);
    else if (!anyMixed && anyChecked && !anyUnchecked && holdsOnlyListedChildren(parent))
        setState(parent, kChecked);
    // With both ticked and unticked children the parent is still mixed from
    // traverseThroughAncestor(), so the set need not be searched.
    if (!forDelete || (anyChecked && anyUnchecked))
        return;
    for (const QString& entry : std::as_const(mSet)) {
        if (BackupExclusions::isSameOrInside(entry, parent->nodePath())) {
            setState(parent, kMixed);
            return;
        }
    }
}

void BackupSetModel::traverseWholeTree(TreeNode* node) {
    const QString path = node->nodePath();
    if (node->numberOfChildren() == 0) {
        if (nodeState(node) == kChecked && !hasParentFileInBackupSet(path))
            addFilesToBackupset(node);
        return;
    }
    if (isTopRow(node) && nodeState(node) == kChecked) {
        // The loop runs over a copy because removeFromSet() changes the set. Entries below the
        // ticked row go when another entry already covers them.
        const QSet<QString> entries = mSet;
        for (const QString& entry : entries) {
            if (BackupExclusions::isSameOrInside(entry, path) && entry != path &&
                hasParentFileInBackupSet(entry))
                removeFromSet(entry);
        }
        if (!hasParentFileInBackupSet(path))
            addFilesToBackupset(node);
        return;
    }
    // Asked once, for the first child, and used for its siblings too. A child is added before the
    // walk enters it, because the next level asks the set afresh.
    const bool covered = hasParentFileInBackupSet(node->firstChild()->nodePath());
    for (const TreeNode::Ptr& child : node->children()) {
        if (nodeState(child.get()) == kChecked && !covered)
            addFilesToBackupset(child.get());
        if (child->numberOfChildren() > 0)
            traverseWholeTree(child.get());
    }
}

bool BackupSetModel::holdsOnlyListedChildren(const TreeNode* parent) {
    QSet<QString> listed;
    for (const TreeNode::Ptr& child : parent->children())
        listed.insert(QFileInfo(child->nodePath()).fileName());
    const QStringList entries =
        QDir(parent->nodePath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A folder without entries, or one that cannot be read, gives an empty list and so counts as
    // fully listed.
    return std::all_of(entries.cbegin(), entries.cend(),
                       [&listed](const QString& entry) { return listed.contains(entry); });
}

TreeNode* BackupSetModel::nodeWithPath(TreeNode* from, const QString& path) const {
    if (!from)
        return nullptr;
    if (from->nodePath() == path)
        return from;
    // Only branches that contain the path are searched. A path outside the selected place, or not
    // listed yet, gives null, and deleteRow() then skips the tree.
    if (!BackupExclusions::isSameOrInside(path, from->nodePath()))
        return nullptr;
    for (const TreeNode::Ptr& child : from->children()) {
        if (TreeNode* found = nodeWithPath(child.get(), path))
            return found;
    }
    return nullptr;
}

void BackupSetModel::deleteRows(const QStringList& paths, const QStringList& places) {
    mModified = true;
    // True when the paths cover the whole set: for a set of /a and /b, removing /a, /b and /c
    // clears everything at once instead of row by row.
    if (QSet<QString>(paths.cbegin(), paths.cend()).contains(mSet)) {
        mSet.clear();
        mSortedIsStale = true;
        mCheckList.clear();
        mTableSizes.clear();
        if (mRoot) {
            setState(mRoot.get(), kUnchecked);
            traverseThroughChildren(mRoot.get());
        }
        // Unticking the tree has just written marks and entry states again, so both are emptied
        // after it.
        mCheckList.clear();
        mEntryStates.clear();
        return;
    }
    for (const QString& path : paths) {
        deleteRow(path, places);
        if (mSet.isEmpty()) {
            mCheckList.clear();
            mEntryStates.clear();
            break;
        }
    }
}

void BackupSetModel::deleteRow(const QString& path, const QStringList& places) {
    // The path must leave the set before the ancestors are judged, or setParentState() would find
    // it there and keep them mixed.
    removeFromSet(path);
    uncheckRow(path);
    if (TreeNode* node = nodeWithPath(mRoot.get(), path)) {
        setState(node, kUnchecked);
        traverseThroughChildren(node);
        traverseThroughAncestor(node, true);
        traverseWholeTreeForDelete(currentAncestorOf(node));
    }
    // Once the set is empty deleteRows() drops the whole check list, so settling the folders below
    // would be wasted.
    if (mSet.isEmpty() || !places.contains(path))
        return;
    updateChildNodesOfUncheckedFiles(path);
    for (const QString& name : entriesOf(path)) {
        const QString child = joined(path, name);
        if (TSUtility::isDirectory(child))
            updateChildNodesOfUncheckedFiles(child);
    }
}

void BackupSetModel::traverseWholeTreeForDelete(TreeNode* node) {
    if (node->numberOfChildren() == 0)
        return;
    const int state = nodeState(node);
    const bool covered = hasParentFileInBackupSet(node->firstChild()->nodePath());
    for (const TreeNode::Ptr& child : node->children()) {
        // Under an unticked row a ticked child is unticked, and the recursion carries that further
        // down. Under any other row a ticked child that lost its covering entry goes into the set
        // by itself, so it stays backed up.
        if (nodeState(child.get()) == kChecked) {
            if (state == kUnchecked)
                setState(child.get(), kUnchecked);
            else if (!covered)
                addFilesToBackupset(child.get());
        }
        traverseWholeTreeForDelete(child.get());
    }
}
