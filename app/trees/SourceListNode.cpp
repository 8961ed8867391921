/*
 * Keeps an owning list of child nodes and answers questions about the groups and items below a
 * root. Children go in through insertObjectInChildrenAtIndex or replaceObjectInChildrenAtIndex,
 * which set the parent link; removing one destroys it with its whole subtree, so plain pointers
 * handed out earlier are then dangling. The group queries look at the direct children, the
 * selection queries one level deeper.
 */
#include "SourceListNode.h"

#include "TreeComparators.h"

#include <algorithm>

SourceListNode::SourceListNode(const QString& name, const QString& groupName, bool isGroup, int state)
    : mName(name), mGroupName(groupName), mIsGroup(isGroup), mState(state) {}

SourceListNode* SourceListNode::addChild(std::unique_ptr<SourceListNode> child) {
    // Names are compared exactly, case included. A refused child is destroyed when this call ends,
    // as the caller has given up its ownership.
    const bool present = std::any_of(mChildren.cbegin(), mChildren.cend(),
                                     [&child](const auto& node) { return node->mName == child->mName; });
    return present ? nullptr : insertObjectInChildrenAtIndex(std::move(child), countOfChildren());
}

// Finds the child by address, not by name, and destroys it; the pointer passed in must not be used
// afterwards.
void SourceListNode::removeChild(const SourceListNode* child) {
    std::erase_if(mChildren,
                  [child](const std::unique_ptr<SourceListNode>& node) { return node.get() == child; });
}

void SourceListNode::removeAll() {
    mChildren.clear();
}

SourceListNode* SourceListNode::insertObjectInChildrenAtIndex(std::unique_ptr<SourceListNode> child,
                                                              int index) {
    // The link is set first, because child is empty once it has been moved into the list.
    child->mParent = this;
    // With three children, index 7 becomes 3 and appends, and index -2 becomes 0. Names are not
    // checked for duplicates here, unlike in addChild.
    const auto at = mChildren.begin() + std::clamp(index, 0, countOfChildren());
    return mChildren.insert(at, std::move(child))->get();
}

void SourceListNode::removeObjectFromChildrenAtIndex(int index) {
    if (index >= 0 && index < countOfChildren())
        mChildren.erase(mChildren.begin() + index);
}

void SourceListNode::replaceObjectInChildrenAtIndex(int index, std::unique_ptr<SourceListNode> child) {
    if (index < 0 || index >= countOfChildren())
        return;
    child->mParent = this;
    // The assignment destroys the node that stood at this index.
    mChildren[size_t(index)] = std::move(child);
}

QList<SourceListNode*> SourceListNode::getChildren(int from, int count) const {
    QList<SourceListNode*> range;
    // The end is counted from the unclamped start: with five children, from -1 and count 3 give
    // end 2, so the children 0 and 1 come back.
    const int end = std::min(countOfChildren(), from + std::max(count, 0));
    for (int i = std::max(from, 0); i < end; ++i)
        range.append(mChildren[size_t(i)].get());
    return range;
}

void SourceListNode::sort() {
    std::stable_sort(mChildren.begin(), mChildren.end(),
                     [](const std::unique_ptr<SourceListNode>& a, const std::unique_ptr<SourceListNode>& b) {
                         // The empty parent path makes each name be looked up from the file
                         // system's root, which suits names that are absolute paths.
                         return sortLocalFilesAndFolder(a->mName, b->mName, QString()) < 0;
                     });
}

SourceListNode* SourceListNode::childAtIndex(int index) const {
    return index >= 0 && index < countOfChildren() ? mChildren[size_t(index)].get() : nullptr;
}

int SourceListNode::indexOf(const SourceListNode* child) const {
    for (int i = 0; i < countOfChildren(); ++i) {
        if (mChildren[size_t(i)].get() == child)
            return i;
    }
    return -1;
}

SourceListNode* SourceListNode::groupNodeWithName(const QString& groupName) const {
    for (const auto& child : mChildren) {
        // The group name decides, not the node's own name, and a plain item with the same group
        // name is passed over.
        if (child->mIsGroup && child->mGroupName == groupName)
            return child.get();
    }
    return nullptr;
}

int SourceListNode::countOfChildrenInGroup(const QString& groupName) const {
    const SourceListNode* group = groupNodeWithName(groupName);
    return group ? group->countOfChildren() : 0;
}

void SourceListNode::removeChildInGroup(const QString& groupName, const QString& name) {
    for (const auto& group : mChildren) {
        // The search goes on after a match, so several groups sharing the group name are all
        // cleaned.
        if (group->mIsGroup && group->mGroupName == groupName)
            std::erase_if(group->mChildren, [&name](const std::unique_ptr<SourceListNode>& node) {
                return node->mName == name;
            });
    }
}

// Walks the items of each child. Where there are no items the answer is true for any state, so an
// empty list counts as all selected and all deselected, and therefore not as mixed.
bool SourceListNode::noItemHasState(int state) const {
    return std::all_of(mChildren.cbegin(), mChildren.cend(), [state](const auto& group) {
        return std::all_of(group->mChildren.cbegin(), group->mChildren.cend(),
                           [state](const auto& item) { return item->mState != state; });
    });
}

bool SourceListNode::isAllSelected() const {
    return noItemHasState(0);
}

bool SourceListNode::isAllDeselected() const {
    return noItemHasState(1);
}

bool SourceListNode::isMixedState() const {
    // Items with states 1 and 0 fail both tests and are mixed; items with states 1 and -1 hold no
    // 0, so they count as all selected.
    return !isAllSelected() && !isAllDeselected();
}
