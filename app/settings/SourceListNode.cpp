/*
 * Keeps an ordered tree whose nodes own their children through unique_ptr and point back to the
 * parent with a plain pointer. Lookups and removals look at direct children, or at one named
 * group's items; the select-all tests go exactly two levels down, from this node's groups to their
 * items, and so fit the root.
 */
#include "SourceListNode.h"

#include <algorithm>

SourceListNode::SourceListNode(const QString& name, const QString& groupName, bool isGroup, int state)
    : mName(name), mGroupName(groupName), mIsGroup(isGroup), mState(state) {}

// The returned pointer stays good while siblings are added or sorted, since only the owning
// pointers move; it ends with the node's removal. child must not be null.
SourceListNode* SourceListNode::addChild(std::unique_ptr<SourceListNode> child) {
    child->mParent = this;
    mChildren.push_back(std::move(child));
    return mChildren.back().get();
}

// Destroys the node with everything below it, so child must not be used afterwards.
void SourceListNode::removeChild(const SourceListNode* child) {
    std::erase_if(mChildren,
                  [child](const std::unique_ptr<SourceListNode>& node) { return node.get() == child; });
}

void SourceListNode::removeAll() {
    mChildren.clear();
}

void SourceListNode::sort() {
    // stable_sort keeps names that differ only in case, such as "Cache" and "cache", in their
    // present order.
    std::stable_sort(mChildren.begin(), mChildren.end(),
                     [](const std::unique_ptr<SourceListNode>& a, const std::unique_ptr<SourceListNode>& b) {
                         return a->mName.compare(b->mName, Qt::CaseInsensitive) < 0;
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
        if (child->mIsGroup && child->mGroupName == groupName)
            return child.get();
    }
    return nullptr;
}

void SourceListNode::removeChildInGroup(const QString& groupName, const QString& name) {
    if (SourceListNode* group = groupNodeWithName(groupName))
        std::erase_if(group->mChildren,
                      [&name](const std::unique_ptr<SourceListNode>& node) { return node->mName == name; });
}

// With no items at all this is true, and so is isAllDeselected(), which makes isMixedState()
// false.
bool SourceListNode::isAllSelected() const {
    return std::all_of(mChildren.cbegin(), mChildren.cend(), [](const auto& group) {
        return std::all_of(group->mChildren.cbegin(), group->mChildren.cend(),
                           [](const auto& item) { return item->mState != 0; });
    });
}

bool SourceListNode::isAllDeselected() const {
    return std::all_of(mChildren.cbegin(), mChildren.cend(), [](const auto& group) {
        return std::all_of(group->mChildren.cbegin(), group->mChildren.cend(),
                           [](const auto& item) { return item->mState != 1; });
    });
}

bool SourceListNode::isMixedState() const {
    return !isAllSelected() && !isAllDeselected();
}
