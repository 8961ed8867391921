/*
 * Keeps the two sides of the parent and child link in step and answers questions of order and
 * ancestry. Insertions run through insertChildren and removals through removeChildrenIdenticalTo,
 * while setChildren swaps the whole list. The link down is a shared pointer and the link up a
 * plain one, so whatever drops a child must also clear its way up.
 */
#include "TreeNode.h"

#include "SimpleNodeData.h"

#include <algorithm>

// Stores both links as given: the children's parent links and the parent's own list stay
// untouched. insertChildren and setChildren set the link on the child's side too.
TreeNode::TreeNode(std::shared_ptr<TreeNodeData> data, TreeNode* parent, const QList<Ptr>& children)
    : mNodeParent(parent), mNodeData(std::move(data)), mNodeChildren(children) {}

TreeNode::~TreeNode() {
    for (const Ptr& child : std::as_const(mNodeChildren)) {
        // A child held elsewhere may have been given another parent since; that link must survive
        // this node's end.
        if (child->mNodeParent == this)
            child->mNodeParent = nullptr;
    }
}

TreeNode::Ptr TreeNode::treeNodeWithData(std::shared_ptr<TreeNodeData> data) {
    return std::make_shared<TreeNode>(std::move(data));
}

SimpleNodeData* TreeNode::simpleNodeData() const {
    // A node without data gives nullptr too, as the cast passes null through.
    return dynamic_cast<SimpleNodeData*>(mNodeData.get());
}

void TreeNode::setChildren(const QList<Ptr>& children) {
    // The old links are cleared before the new ones are set, so a child in both lists ends up with
    // this parent; the other way round it would lose it.
    for (const Ptr& child : std::as_const(mNodeChildren))
        child->mNodeParent = nullptr;
    mNodeChildren = children;
    for (const Ptr& child : std::as_const(mNodeChildren))
        child->mNodeParent = this;
}

TreeNode::Ptr TreeNode::childAtIndex(int index) const {
    return index >= 0 && index < numberOfChildren() ? mNodeChildren[index] : nullptr;
}

TreeNode::Ptr TreeNode::firstChild() const {
    return childAtIndex(0);
}

TreeNode::Ptr TreeNode::lastChild() const {
    // Without children the index is -1, which childAtIndex answers with nullptr.
    return childAtIndex(numberOfChildren() - 1);
}

int TreeNode::indexOfChild(const TreeNode* child) const {
    for (int i = 0; i < numberOfChildren(); ++i) {
        if (mNodeChildren[i].get() == child)
            return i;
    }
    return -1;
}

void TreeNode::adopt(const Ptr& child) {
    child->mNodeParent = this;
}

void TreeNode::insertChild(const Ptr& child, int index) {
    insertChildren({child}, index);
}

void TreeNode::insertChildren(const QList<Ptr>& children, int index) {
    // The place moves on with each insertion, which keeps the given order: x and y put at 1 into
    // a, b give a, x, y, b.
    qsizetype at = std::clamp<qsizetype>(index, 0, mNodeChildren.size());
    for (const Ptr& child : children) {
        adopt(child);
        mNodeChildren.insert(at++, child);
    }
}

void TreeNode::removeChild(const TreeNode* child) {
    removeChildrenIdenticalTo({child});
}

void TreeNode::removeChildrenIdenticalTo(const QList<const TreeNode*>& children) {
    // The parent link goes first, so a removed node that lives on elsewhere is already free.
    mNodeChildren.removeIf([this, &children](const Ptr& node) {
        if (!children.contains(node.get()))
            return false;
        if (node->mNodeParent == this)
            node->mNodeParent = nullptr;
        return true;
    });
}

void TreeNode::removeFromParent() {
    // The parent's list may hold the last reference to this node, so the call can destroy it;
    // nothing here may touch the node afterwards, and a caller who still needs it must hold a Ptr.
    if (mNodeParent)
        mNodeParent->removeChild(this);
}

int TreeNode::compare(const TreeNode& other) const {
    if (!mNodeData || !other.mNodeData)
        return -1;
    return mNodeData->compare(*other.mNodeData);
}

void TreeNode::recursiveSortChildren() {
    // Children that compare the same keep their order.
    std::stable_sort(mNodeChildren.begin(), mNodeChildren.end(),
                     [](const Ptr& first, const Ptr& second) { return first->compare(*second) < 0; });
    for (const Ptr& child : std::as_const(mNodeChildren))
        child->recursiveSortChildren();
}

bool TreeNode::isDescendantOfNode(const TreeNode* node) const {
    // The walk starts at this node itself and ends at the root; a null node is never met and gives
    // false.
    for (const TreeNode* ancestor = this; ancestor; ancestor = ancestor->mNodeParent) {
        if (ancestor == node)
            return true;
    }
    return false;
}

bool TreeNode::isDescendantOfNodeInArray(const QList<Ptr>& nodes) const {
    return std::any_of(nodes.cbegin(), nodes.cend(),
                       [this](const Ptr& node) { return isDescendantOfNode(node.get()); });
}

QList<TreeNode::Ptr> TreeNode::minimumNodeCoverFromNodesInArray(const QList<Ptr>& nodes) {
    QList<Ptr> cover;
    for (const Ptr& node : nodes) {
        Ptr top = node;
        for (const Ptr& candidate : nodes) {
            // The test starts at the parent, so only a true ancestor replaces top. One pass is
            // enough, because the highest listed ancestor lies above whatever top holds when its
            // turn comes: with a over b over c and the list c, b, a, top goes from c to b to a.
            if (top->nodeParent() && top->nodeParent()->isDescendantOfNode(candidate.get()))
                top = candidate;
        }
        // Pointers are compared, so two different nodes with equal data both stay in the cover.
        if (!cover.contains(top))
            cover.append(top);
    }
    return cover;
}

QString TreeNode::description() const {
    // Data of another kind, or none, is described as "{}".
    const SimpleNodeData* data = simpleNodeData();
    return "{" + (data ? data->description() : QString()) + "}";
}
