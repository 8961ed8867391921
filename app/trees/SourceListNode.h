#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// A named node of a two-level list with a tri-state: the root holds groups ("Default", "User
// selection"), each group holds items (paths) with the state the user gives them. The
// exclusion outline's model keeps one root and asks its groups for their items. A node owns its
// children.
class SourceListNode {
public:
    // The states of an item: 1 on, 0 off, -1 mixed.
    SourceListNode(const QString& name = {}, const QString& groupName = {}, bool isGroup = false,
                   int state = 1);

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    QString groupName() const { return mGroupName; }
    void setGroupName(const QString& groupName) { mGroupName = groupName; }
    bool isGroup() const { return mIsGroup; }
    void setIsGroup(bool isGroup) { mIsGroup = isGroup; }
    int state() const { return mState; }
    void setState(int state) { mState = state; }
    SourceListNode* parent() const { return mParent; }
    QString description() const { return mName; }

    // Appends the child unless one of the same name is there already: then nothing is added
    // and nullptr comes back.
    SourceListNode* addChild(std::unique_ptr<SourceListNode> child);
    void removeChild(const SourceListNode* child);
    void removeAll();
    // Outside the children an insertion is clamped to their ends; a removal or a replacement does
    // nothing.
    SourceListNode* insertObjectInChildrenAtIndex(std::unique_ptr<SourceListNode> child, int index);
    void removeObjectFromChildrenAtIndex(int index);
    void replaceObjectInChildrenAtIndex(int index, std::unique_ptr<SourceListNode> child);
    // The children in the range [from, from + count), clamped to the children.
    QList<SourceListNode*> getChildren(int from, int count) const;
    QList<SourceListNode*> children() const { return getChildren(0, countOfChildren()); }
    // The local order of the names: what exists and is no folder after the rest, then by name
    // regardless of case.
    void sort();
    SourceListNode* childAtIndex(int index) const;
    int countOfChildren() const { return int(mChildren.size()); }
    int indexOf(const SourceListNode* child) const;
    // The first child that is a group of that group name.
    SourceListNode* groupNodeWithName(const QString& groupName) const;
    // The number of items of that group; 0 when there is no such group.
    int countOfChildrenInGroup(const QString& groupName) const;
    // Removes every child of that name from every group of that group name.
    void removeChildInGroup(const QString& groupName, const QString& name);
    // Over the items of every group (the grandchildren): none off, none on, neither. A mixed
    // item stands in the way of neither, so items all mixed are at once all selected and all
    // deselected.
    bool isAllSelected() const;
    bool isAllDeselected() const;
    bool isMixedState() const;

private:
    bool noItemHasState(int state) const;

    QString mName;
    QString mGroupName;
    bool mIsGroup;
    int mState;
    SourceListNode* mParent = nullptr;
    std::vector<std::unique_ptr<SourceListNode>> mChildren;
};
