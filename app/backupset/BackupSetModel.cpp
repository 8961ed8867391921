/*
 * Holds the selected paths and their tick states and applies the rules by which ticking or
 * unticking a row changes both. A selected folder stands for what lies below it, except that "/"
 * does not cover mounted volumes. Adding a path therefore drops entries inside it, and unticking a
 * row below a selected folder splits that folder into its entries. A state is looked up first as
 * the path's own mark in mCheckList, then as the state its parent shares through mEntryStates.
 * addFilesToBackupset decides by these marks, so a row must be marked before it is added.
 */
#include "BackupSetModel.h"

#include "BackupExclusions.h"
#include "BackupSetFile.h"
#include "CheckStateFile.h"
#include "SimpleNodeData.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QDir>

namespace {

const QString kRoot = QStringLiteral("/");

// Whether the path is an entry of the folder that the prefix (the folder with its slash) names.
bool isEntryOf(const QString& path, const QString& prefix) {
    // Direct entries only: for the prefix "/a/", "/a/b" matches, while "/a/b/c" has a further
    // slash and "/a/" itself is too short.
    return path.size() > prefix.size() && path.startsWith(prefix) && path.indexOf('/', prefix.size()) < 0;
}

QString stateText(int state) {
    return QString::number(state);
}

} // namespace

// "/a/b" gives "/a", and "/a" gives "/". The root is its own parent, so loops that climb must stop
// at "/".
QString BackupSetModel::parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? kRoot : path.left(slash);
}

QString BackupSetModel::joined(const QString& folder, const QString& name) {
    // The root already ends in a slash; adding another would give "//name", which matches no
    // stored path.
    return folder == kRoot ? folder + name : folder + "/" + name;
}

BackupSetModel::BackupSetModel(const LocalTreeRules& rules, const QStringList& volumeRoots)
    : mRules(rules), mVolumeRoots(volumeRoots) {}

// Starts afresh: sizes and tree rows go as well, which loadSet alone leaves in place.
void BackupSetModel::load(const QStringList& selected, const QVariantMap& checkList) {
    loadSet(selected);
    loadCheckList(checkList);
    mTableSizes.clear();
    mRoot.reset();
    mModified = false;
}

void BackupSetModel::loadSet(const QStringList& selected) {
    mSet.clear();
    // Loaded paths are not additions by the user, so takeAddedPaths must not report them or older
    // ones.
    mAdded.clear();
    for (const QString& path : selected) {
        if (!BackupSetFile::isUsablePath(path) || mSet.contains(path)) {
            // The entry may hold anything, so it is cut to 200 characters and percent-encoded; a
            // line break in it cannot split the log line.
            TSLogger::logInteractiveTrace(
                QStringLiteral("A backup-set entry was dropped: %1")
                    .arg(QString::fromLatin1(path.left(200).toUtf8().toPercentEncoding("/ "))));
            continue;
        }
        mSet.insert(path);
    }
    mSortedIsStale = true;
}

void BackupSetModel::loadCheckList(const QVariantMap& checkList) {
    mCheckList.clear();
    mEntryStates.clear();
    mCheckList.reserve(checkList.size());
    for (auto entry = checkList.cbegin(); entry != checkList.cend(); ++entry) {
        const int state = CheckStateFile::stateOf(entry.value()).toInt();
        mCheckList.insert(entry.key(), state);
        // A ticked or unticked folder also speaks for its entries: with "/a" stored as checked,
        // "/a/b" reads as checked without a mark. A mixed folder says nothing about them.
        if (state != kMixed)
            mEntryStates.insert(entry.key(), state);
    }
}

// Reports a path once, and only if it is still selected: one that was added, removed and added
// again appears a single time, one added and then removed not at all.
QStringList BackupSetModel::takeAddedPaths() {
    QStringList added;
    QSet<QString> seen;
    for (const QString& path : std::as_const(mAdded)) {
        if (mSet.contains(path) && !seen.contains(path)) {
            seen.insert(path);
            added.append(path);
        }
    }
    mAdded.clear();
    return added;
}

void BackupSetModel::setTableSize(const QString& path, const QVariant& size) {
    mTableSizes.insert(path, size);
}

// Only a change to kMixed touches the shared state; after any other mark the entries still read
// what the folder shared before.
void BackupSetModel::setMark(const QString& path, int state) {
    mCheckList.insert(path, state);
    if (state == kMixed && mEntryStates.contains(path))
        keepEntryStatesOf(path);
}

// A folder that turns mixed no longer stands for its entries' state, and the file keeps only the
// folder's mark: its listed rows take their state as marks of their own.
void BackupSetModel::keepEntryStatesOf(const QString& folder) {
    // take() ends the sharing. If the folder has no row in the tree, its entries without marks of
    // their own become kUnknown.
    const int state = mEntryStates.take(folder);
    const TreeNode* node = nodeWithPath(mRoot.get(), folder);
    if (!node)
        return;
    for (const TreeNode::Ptr& child : node->children()) {
        const QString path = child->nodePath();
        // An entry's own mark is newer or more exact than the shared state, so it is not
        // overwritten.
        if (!mCheckList.contains(path) && takesFolderState(path, folder))
            mCheckList.insert(path, state);
    }
}

// An entry on a mounted volume takes a state only from a folder that is on a volume too, so
// sharing does not cross from the boot volume into a mounted one.
bool BackupSetModel::takesFolderState(const QString& path, const QString& folder) const {
    return !onVolume(path) || onVolume(folder);
}

int BackupSetModel::mark(const QString& path) const {
    const auto own = mCheckList.constFind(path);
    if (own != mCheckList.cend())
        return *own;
    // The root is its own parent, so without this test it would take the state meant for its
    // entries.
    if (mEntryStates.isEmpty() || path == kRoot)
        return kUnknown;
    // Only the direct parent is asked: a state shared by "/a" reaches "/a/b" but not "/a/b/c".
    const QString folder = parentOf(path);
    const auto shared = mEntryStates.constFind(folder);
    if (shared == mEntryStates.cend() || !takesFolderState(path, folder))
        return kUnknown;
    return *shared;
}

QString BackupSetModel::checkListValue(const QString& path) const {
    const int state = mark(path);
    return state == kUnknown ? QString() : stateText(state);
}

void BackupSetModel::setEntryState(const QString& folder, int state, const QList<TreeNode::Ptr>* children) {
    // Own marks win in mark(), so the old ones have to go before the shared state can show.
    forgetMarksOfEntries(folder, children);
    mEntryStates.insert(folder, state);
    // Volume roots directly inside the folder do not take the shared state, so they get it as a
    // mark of their own.
    for (const QString& root : mVolumeRoots) {
        if (parentOf(root) == folder && !takesFolderState(root, folder))
            setMark(root, state);
    }
}

// The entries' own marks give way to the folder's: by the listed children where there are fewer of
// them than marks, else by a pass over the marks.
void BackupSetModel::forgetMarksOfEntries(const QString& folder, const QList<TreeNode::Ptr>* children) {
    if (mCheckList.isEmpty())
        return;
    if (children && children->size() < mCheckList.size()) {
        for (const TreeNode::Ptr& child : *children)
            mCheckList.remove(child->nodePath());
        return;
    }
    // Marks deeper down stay: for the folder "/a", "/a/b" is forgotten and "/a/b/c" is kept.
    const QString prefix = folder == kRoot ? folder : folder + '/';
    mCheckList.removeIf(
        [&prefix](const QHash<QString, int>::iterator entry) { return isEntryOf(entry.key(), prefix); });
}

// Gives only the own marks. The shared states are left out; loadCheckList derives them again from
// the folders' marks that are not mixed.
QVariantMap BackupSetModel::checkList() const {
    QVariantMap states;
    for (auto entry = mCheckList.cbegin(); entry != mCheckList.cend(); ++entry)
        states.insert(entry.key(), stateText(entry.value()));
    return states;
}

void BackupSetModel::addToSet(const QString& path) {
    // Tested before the insert, so a path that was already selected is not recorded as added.
    if (!mSet.contains(path))
        mAdded.append(path);
    mSet.insert(path);
    mSortedIsStale = true;
}

void BackupSetModel::removeFromSet(const QString& path) {
    mSet.remove(path);
    mSortedIsStale = true;
    // The size goes with the entry; a path selected again has none until it is measured.
    mTableSizes.remove(path);
}

QStringList BackupSetModel::selectedFilePaths() const {
    // This const method fills a cache, so calls must stay on one thread even when they only read.
    if (mSortedIsStale) {
        mSorted = BackupSetFile::sortedPaths(QStringList(mSet.cbegin(), mSet.cend()));
        mSortedIsStale = false;
    }
    return mSorted;
}

bool BackupSetModel::onVolume(const QString& path) const {
    return BackupExclusions::isOnMountedVolume(path, mVolumeRoots);
}

// The entries the tree would show: the same names are listed, counted and marked.
QStringList BackupSetModel::entriesOf(const QString& folder) const {
    QStringList names;
    // Hidden and system names are listed here on purpose; whether they count is left to mRules.
    const QStringList all =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : all) {
        if (!mRules.leavesOut(folder, name, joined(folder, name)))
            names.append(name);
    }
    return names;
}

bool BackupSetModel::hasParentFileInBackupSet(const QString& path) const {
    // The climb below ends at "/" for a relative path too, which would then count as covered by a
    // selected root.
    if (!path.startsWith('/'))
        return false;
    const bool volume = onVolume(path);
    // Looks at strict ancestors only: for "/a/b/c" these are "/a/b", "/a" and "/". The path's own
    // entry does not count, and "/" is passed over for a path on a volume.
    for (QString ancestor = path; ancestor != kRoot;) {
        ancestor = parentOf(ancestor);
        if (mSet.contains(ancestor) && !(ancestor == kRoot && volume))
            return true;
    }
    return false;
}

// Finds a selected direct entry only; with "/a/b/c" selected the answer for "/a" is false.
bool BackupSetModel::hasChildFile(const QString& path) const {
    if (!TSUtility::isDirectory(path))
        return false;
    for (const QString& entry : mSet) {
        if (entry != path && parentOf(entry) == path)
            return true;
    }
    return false;
}

void BackupSetModel::removeChildFilesInBackupSet(const QString& path) {
    // With "/" selected, everything else on the boot volume is covered, not just what lies inside
    // the path; entries on volumes stay.
    const bool wholeBootVolume = mSet.contains(kRoot) && !onVolume(path);
    // The loop runs over a copy because removeFromSet changes mSet.
    const QSet<QString> entries = mSet;
    for (const QString& entry : entries) {
        const bool covered = wholeBootVolume ? entry != kRoot && !onVolume(entry)
                                             : BackupExclusions::isSameOrInside(entry, path) && entry != path;
        if (covered)
            removeFromSet(entry);
    }
}

// The added path takes the place of what lies inside it: entries equal to it or below it, never
// entries that merely begin with the same letters ("/a/bc" is not inside "/a/b").
void BackupSetModel::addFilesToBackupset(TreeNode* node) {
    const QString path = node->nodePath();
    if (mSet.contains(path))
        return;
    const QString parentPath = node->nodeParent() ? node->nodeParent()->nodePath() : parentOf(path);
    bool removed = false;
    if (mark(path) == kChecked && mark(parentPath) != kChecked) {
        if (TSUtility::isDirectory(path)) {
            if (node->numberOfChildren() > 0 && hasParentFileInBackupSet(node->firstChild()->nodePath())) {
                for (const TreeNode::Ptr& child : node->children()) {
                    if (BackupExclusions::isSameOrInside(child->nodePath(), path) &&
                        mSet.contains(child->nodePath())) {
                        removeFromSet(child->nodePath());
                        removed = true;
                    }
                }
            } else if (node->numberOfChildren() == 0) {
                // With no rows loaded, the whole set is searched instead of the children, and the
                // stale marks of removed entries go too.
                const QSet<QString> entries = mSet;
                for (const QString& entry : entries) {
                    if (BackupExclusions::isSameOrInside(entry, path) && hasParentFileInBackupSet(entry)) {
                        removeFromSet(entry);
                        mCheckList.remove(entry);
                        removed = true;
                    }
                }
            }
        }
        addToSet(path);
        // The parent is not ticked, so it must not stay selected beside this row, or it would
        // still stand for all its entries.
        removeFromSet(parentPath);
    } else if (mark(path) == kChecked && mark(parentPath) == kChecked) {
        addCheckedParent(node, parentPath);
    }
    if ((!mSet.isEmpty() && !removed) || mSet.contains(kRoot))
        removeChildFilesInBackupSet(path);
}

// A ticked row under a ticked parent: the parent stands for its rows.
void BackupSetModel::addCheckedParent(TreeNode* node, const QString& parentPath) {
    TreeNode* ancestor = currentAncestorOf(node);
    if (mSet.contains(parentPath) || (ancestor && mSet.contains(ancestor->nodePath())))
        return;
    addToSet(parentPath);
    if (TreeNode* parent = node->nodeParent()) {
        // The siblings include the row itself. With "/a" now selected, "/a/b" and "/a/c" would be
        // listed twice over.
        for (const TreeNode::Ptr& sibling : parent->children())
            removeFromSet(sibling->nodePath());
    }
}

// Three cases: the row is selected itself, it is covered by a selected ancestor, or neither, when
// on the boot volume only the entries inside it are dropped.
void BackupSetModel::deleteFilesFromBackupset(TreeNode* node) {
    const QString path = node->nodePath();
    if (mSet.contains(path)) {
        removeFromSet(path);
        if (!TSUtility::isDirectory(path))
            return;
        if (node->numberOfChildren() > 0) {
            const QList<TreeNode::Ptr> children = node->children();
            setEntryState(path, kUnchecked, &children);
        } else {
            updateChildNodesOfUncheckedFiles(path);
        }
    } else if (hasParentFileInBackupSet(path)) {
        // The split may put the path itself into the set, so its removal has to come last.
        expandAncestorsOf(path);
        if (TreeNode* parent = node->nodeParent()) {
            for (const TreeNode::Ptr& sibling : parent->children()) {
                const QString siblingPath = sibling->nodePath();
                // Picks up listed siblings that the split passes over, such as names with a
                // leading dot, but leaves unticked ones out.
                if (siblingPath != path && !mSet.contains(siblingPath) && mark(siblingPath) != kUnchecked) {
                    setMark(siblingPath, kChecked);
                    addToSet(siblingPath);
                }
            }
        }
        removeFromSet(path);
        setMark(path, kUnchecked);
    } else if (!onVolume(path)) {
        removeChildFilesInBackupSet(path);
    }
}

// Every ancestor of the path that is in the set is replaced by its entries, from the top down,
// so the ancestors below it take their turn and the path's siblings end up in the set.
void BackupSetModel::expandAncestorsOf(const QString& path) {
    QStringList ancestors;
    for (QString ancestor = path; ancestor != kRoot;) {
        ancestor = parentOf(ancestor);
        ancestors.prepend(ancestor);
    }
    const bool volume = onVolume(path);
    // With "/a" selected and "/a/b/c" unticked, "/a" is replaced by its entries, among them
    // "/a/b", which is split in its turn. Going upwards would miss "/a/b", as it is not yet in the
    // set.
    for (const QString& ancestor : ancestors) {
        if (mSet.contains(ancestor) && !(ancestor == kRoot && volume))
            expandIntoEntries(ancestor);
    }
}

void BackupSetModel::expandIntoEntries(const QString& folder) {
    for (const QString& name : entriesOf(folder)) {
        const QString entry = joined(folder, name);
        // An entry unticked earlier must not come back through the split, and names with a leading
        // dot are not taken in here.
        if (name.startsWith('.') || mark(entry) == kUnchecked)
            continue;
        addToSet(entry);
        setMark(entry, kChecked);
    }
    removeFromSet(folder);
    setMark(folder, kUnchecked);
}

// Returns the entries' names and, as a side effect, ticks those of a ticked folder. Names with a
// leading dot are returned but not ticked.
QStringList BackupSetModel::getUpdatedFiles(const QString& folder) {
    const QStringList names = entriesOf(folder);
    if (mark(folder) == kChecked && TSUtility::isDirectory(folder)) {
        for (const QString& name : names) {
            const QString entry = joined(folder, name);
            if (!name.startsWith('.') && mark(entry) != kChecked)
                setMark(entry, kChecked);
        }
    }
    return names;
}

void BackupSetModel::updateNodeCheckList(const QString& folder) {
    if (mCheckList.isEmpty())
        return;
    const QStringList names = getUpdatedFiles(folder);
    const qsizetype count = names.size();
    if (count == 0)
        return;
    qsizetype checked = 0;
    qsizetype unchecked = 0;
    // A selected folder or an empty set settles the result for all entries at once, so they are
    // counted one by one only in between.
    if (mSet.contains(folder)) {
        checked = count;
    } else if (mSet.isEmpty()) {
        unchecked = count;
    } else {
        for (const QString& name : names) {
            const QString entry = joined(folder, name);
            // Only own marks count here; an entry that merely shares its folder's state is taken
            // as unticked.
            if (!mCheckList.contains(entry))
                ++unchecked;
            else if (mSet.contains(entry) || hasParentFileInBackupSet(entry))
                ++checked;
            else if (mark(entry) == kUnchecked)
                ++unchecked;
        }
    }
    // A mixed entry raises neither count. Of three entries, two ticked and one mixed give 2 and 0,
    // neither equal to 3, so the folder is mixed.
    if (checked != count && unchecked != count) {
        setMark(folder, kMixed);
    } else if (checked == count) {
        setMark(folder, kChecked);
    } else if (mark(folder) != kChecked) {
        setMark(folder, kUnchecked);
        updateChildNodesOfUncheckedFiles(folder);
    }
}

void BackupSetModel::updateRootFileNodes(const QString& folder) {
    if (onVolume(folder))
        return;
    for (const QString& name : entriesOf(folder)) {
        const QString entry = joined(folder, name);
        if (mSet.contains(entry) || hasParentFileInBackupSet(entry)) {
            setMark(entry, kChecked);
        } else if (hasChildFile(entry) || mark(entry) == kMixed) {
            // hasChildFile sees one level only, so an earlier mixed mark is kept for a folder
            // whose selected entries lie deeper.
            setMark(entry, kMixed);
        } else {
            setMark(entry, kUnchecked);
            if (!mRules.showHidden() && TSUtility::isDirectory(entry))
                updateChildNodesOfUncheckedFiles(entry);
        }
    }
}

// Unticks the direct entries through the folder's shared state and drops their sizes; the set is
// not changed.
void BackupSetModel::updateChildNodesOfUncheckedFiles(const QString& folder) {
    setEntryState(folder, kUnchecked);
    const QString prefix = folder == kRoot ? folder : folder + '/';
    mTableSizes.removeIf(
        [&prefix](const QVariantMap::iterator entry) { return isEntryOf(entry.key(), prefix); });
}

void BackupSetModel::resetBackupSet() {
    if (mRules.showHidden())
        return;
    const QSet<QString> entries = mSet;
    for (const QString& entry : entries) {
        // Only the last name counts: "/a/.b" is removed, "/.a/b" stays.
        if (entry.mid(entry.lastIndexOf('/') + 1).startsWith('.')) {
            removeFromSet(entry);
            mModified = true;
        }
    }
}

// Changes the mark and the size only; the path's place in the set is left as it is.
void BackupSetModel::uncheckRow(const QString& path) {
    setMark(path, kUnchecked);
    mTableSizes.remove(path);
}
