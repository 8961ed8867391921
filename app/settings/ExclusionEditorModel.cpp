/*
 * Presents exclusion paths as a tree for a Qt view: an unseen root, group nodes below it, and the
 * paths as leaves with an on or off state. load() builds the tree from two dictionaries, and the
 * two getters turn its current state back into dictionaries. Every model index carries a raw
 * pointer to its node, so changes to the structure are wrapped in a model reset, while a changed
 * check box sends only dataChanged. Each operation that changes something ends in stateChanged(),
 * which works out the select-all image again from the whole tree.
 */
#include "ExclusionEditorModel.h"

#include "BackupExclusions.h"
#include "HostPaths.h"

#include <QFileInfo>

ExclusionEditorModel::ExclusionEditorModel(const QStringList& defaultList, const QStringList& forced,
                                           QObject* parent)
    : QAbstractItemModel(parent), mDefaultList(defaultList), mForced(forced), mRoot({}, {}, true) {}

// Every default path shows, in the list's order: one the user never chose reads off, unless the
// user has no choices at all; the forced ones are always on.
void ExclusionEditorModel::load(const QVariantMap& defaultExclusion, const QVariantMap& userExclusion) {
    // Indexes held by views point at the nodes about to go; the reset makes the views drop them.
    beginResetModel();
    mRoot.removeAll();
    SourceListNode* defaults =
        mRoot.addChild(std::make_unique<SourceListNode>(kDefaultGroup, kDefaultGroup, true));
    for (const QString& path : mDefaultList) {
        // With defaults A, B and C, C forced and a dictionary holding only A = true, A is on, B is
        // off because a missing value reads as false, and C is on. A forced path stays on even if
        // the dictionary says false. With an empty dictionary all three are on.
        const bool on =
            mForced.contains(path) || defaultExclusion.isEmpty() || defaultExclusion.value(path).toBool();
        defaults->addChild(std::make_unique<SourceListNode>(path, kDefaultGroup, false, on ? 1 : 0));
    }
    // The user group exists only while it has items; addPaths() makes it when it is first needed.
    if (!userExclusion.isEmpty()) {
        SourceListNode* user = mRoot.addChild(std::make_unique<SourceListNode>(kUserGroup, kUserGroup, true));
        for (auto entry = userExclusion.cbegin(); entry != userExclusion.cend(); ++entry)
            user->addChild(std::make_unique<SourceListNode>(entry.key(), kUserGroup, false,
                                                            entry.value().toBool() ? 1 : 0));
        user->sort();
    }
    endResetModel();
    stateChanged();
}

// A missing group gives an empty dictionary. Items with the same name share one key, and the state
// of the last one counts.
QVariantMap ExclusionEditorModel::groupDictionary(const QString& group) const {
    QVariantMap dictionary;
    if (const SourceListNode* node = mRoot.groupNodeWithName(group)) {
        for (int i = 0; i < node->countOfChildren(); ++i)
            dictionary.insert(node->childAtIndex(i)->name(), node->childAtIndex(i)->state() != 0);
    }
    return dictionary;
}

// The result names every default path, the ones that are off included, so a later load() can tell
// "switched off" from "no choices at all".
QVariantMap ExclusionEditorModel::defaultExclusion() const {
    return groupDictionary(kDefaultGroup);
}

QVariantMap ExclusionEditorModel::userExclusion() const {
    return groupDictionary(kUserGroup);
}

QString ExclusionEditorModel::selectAllImage() const {
    if (mRoot.isAllSelected())
        return QStringLiteral("norvane_Select");
    if (mRoot.isAllDeselected())
        return QStringLiteral("norvane_Deselect");
    return QStringLiteral("norvane_Mixed");
}

void ExclusionEditorModel::selectDeselectAll() {
    // A mixed tree is switched on first, and only a fully selected one is switched off. Forced
    // defaults stay on through that, so with some in the list the image then turns to
    // "norvane_Mixed" and the next call switches everything on again.
    const int state = mRoot.isAllSelected() ? 0 : 1;
    for (int g = 0; g < mRoot.countOfChildren(); ++g) {
        SourceListNode* group = mRoot.childAtIndex(g);
        for (int i = 0; i < group->countOfChildren(); ++i) {
            SourceListNode* item = group->childAtIndex(i);
            // Only the copy in the default group is locked: the same path under the user's group
            // follows the new state.
            if (!mForced.contains(item->name()) || group->groupName() != kDefaultGroup)
                item->setState(state);
        }
        // dataChanged covers a range under one parent, so each group sends its own; an empty group
        // has no first or last item to name.
        if (group->countOfChildren() > 0)
            emit dataChanged(indexOf(group->childAtIndex(0), StateColumn),
                             indexOf(group->childAtIndex(group->countOfChildren() - 1), StateColumn),
                             {Qt::CheckStateRole});
    }
    stateChanged();
}

void ExclusionEditorModel::addPaths(const QStringList& paths) {
    // Returning here spares the views a reset, which makes a tree view lose its expanded rows and
    // selection, and avoids creating an empty user group.
    if (paths.isEmpty())
        return;
    beginResetModel();
    SourceListNode* user = mRoot.groupNodeWithName(kUserGroup);
    if (!user)
        user = mRoot.addChild(std::make_unique<SourceListNode>(kUserGroup, kUserGroup, true));
    for (const QString& path : paths) {
        user->addChild(std::make_unique<SourceListNode>(path, kUserGroup, false, 1));
        user->sort();
    }
    endResetModel();
    stateChanged();
}

bool ExclusionEditorModel::canRemove(const QModelIndex& index) const {
    const SourceListNode* node = nodeOf(index);
    return node && !node->isGroup() && node->groupName() == kUserGroup;
}

// Every item of that name goes; an empty group goes with its last item.
void ExclusionEditorModel::removePath(const QModelIndex& index) {
    if (!canRemove(index))
        return;
    beginResetModel();
    // The name is copied before the removal, because the node that the index points at does not
    // outlive it.
    const QString name = nodeOf(index)->name();
    mRoot.removeChildInGroup(kUserGroup, name);
    if (SourceListNode* user = mRoot.groupNodeWithName(kUserGroup); user && user->countOfChildren() == 0)
        mRoot.removeChild(user);
    endResetModel();
    stateChanged();
}

void ExclusionEditorModel::stateChanged() {
    emit selectAllImageChanged(selectAllImage());
}

// The cast holds only for indexes made by this model. Null stands for an invalid index; index()
// and rowCount() map that case to the root themselves.
SourceListNode* ExclusionEditorModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<SourceListNode*>(index.internalPointer()) : nullptr;
}

// The row is looked up in the parent on each call, so it stays right after a sort. The node must
// have a parent, so the root cannot be passed.
QModelIndex ExclusionEditorModel::indexOf(SourceListNode* node, int column) const {
    const SourceListNode* parent = node->parent();
    return createIndex(parent->indexOf(node), column, node);
}

QModelIndex ExclusionEditorModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= columnCount())
        return {};
    const SourceListNode* node = parent.isValid() ? nodeOf(parent) : &mRoot;
    SourceListNode* child = node->childAtIndex(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ExclusionEditorModel::parent(const QModelIndex& child) const {
    const SourceListNode* node = nodeOf(child);
    // A group's parent is the root, which views know only as the invalid index.
    if (!node || node->parent() == &mRoot)
        return {};
    // Children hang under column 0 only, the usual Qt rule, which rowCount() keeps as well.
    return indexOf(node->parent(), 0);
}

int ExclusionEditorModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const SourceListNode* node = parent.isValid() ? nodeOf(parent) : &mRoot;
    return node->countOfChildren();
}

int ExclusionEditorModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant ExclusionEditorModel::data(const QModelIndex& index, int role) const {
    const SourceListNode* node = nodeOf(index);
    if (!node)
        return {};
    // The state column answers nothing but the check role, and nothing for a group, so groups get
    // no check box.
    if (index.column() == StateColumn)
        return role == Qt::CheckStateRole && !node->isGroup()
                   ? QVariant(node->state() != 0 ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->name();
    case IconKindRole:
        // The icon kind is worked out from the disk at each request, so a path deleted meanwhile
        // gets the file image when it is next drawn.
        return int(node->isGroup() ? IconKind::None : iconKindOf(node->name()));
    default:
        return {};
    }
}

// Going through flags() refuses forced paths and groups here too, whatever the view asks. The
// value must be a Qt::CheckState: Qt::Checked is 2, so a plain true, which converts to 1, would
// switch the item off.
bool ExclusionEditorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    SourceListNode* node = nodeOf(index);
    if (!node || index.column() != StateColumn || role != Qt::CheckStateRole ||
        !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    node->setState(value.toInt() == Qt::Checked ? 1 : 0);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    stateChanged();
    return true;
}

Qt::ItemFlags ExclusionEditorModel::flags(const QModelIndex& index) const {
    const SourceListNode* node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    if (node->isGroup())
        return Qt::ItemIsEnabled;
    const bool forced = node->groupName() == kDefaultGroup && mForced.contains(node->name());
    // Without the enabled flag the row is drawn greyed and its check box ignores clicks.
    if (forced)
        return Qt::ItemIsSelectable;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == StateColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ExclusionEditorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == StateColumn ? QStringLiteral("State") : QStringLiteral("Path");
}

// The trash has its own image; a file, a path that is gone and the device folder the generic
// file image; any other folder the desktop's icon.
ExclusionEditorModel::IconKind ExclusionEditorModel::iconKindOf(const QString& path) const {
    // The trash is tested first, since as an existing folder it would otherwise get the Workspace
    // kind.
    if (path == BackupExclusions::userTrashFolder())
        return IconKind::Trash;
    const QFileInfo info(path);
    // exists() follows symbolic links, so a link to a missing target counts as gone.
    if (!info.exists() || info.isFile() || path == HostPaths::underRoot(QStringLiteral("/dev")))
        return IconKind::DefaultFile;
    return IconKind::Workspace;
}
