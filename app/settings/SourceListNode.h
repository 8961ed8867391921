#pragma once

#include <QList>
#include <QString>

#include <memory>

// A node of the exclusion outline: the root, a group ("Default", "User selection") or a path
// item, with the check state the user gives it. A group owns its children. The outline's model
// (ExclusionEditorModel) keeps one root and asks its groups for their items.
class SourceListNode {
public:
    SourceListNode(const QString& name, const QString& groupName, bool isGroup, int state = 1);

    QString name() const { return mName; }
    QString groupName() const { return mGroupName; }
    bool isGroup() const { return mIsGroup; }
    // 1 on, 0 off.
    int state() const { return mState; }
    void setState(int state) { mState = state; }
    SourceListNode* parent() const { return mParent; }

    SourceListNode* addChild(std::unique_ptr<SourceListNode> child);
    void removeChild(const SourceListNode* child);
    void removeAll();
    // Orders the children by name.
    void sort();
    SourceListNode* childAtIndex(int index) const;
    int countOfChildren() const { return int(mChildren.size()); }
    int indexOf(const SourceListNode* child) const;
    // The first child that is a group of that group name.
    SourceListNode* groupNodeWithName(const QString& groupName) const;
    // Removes every child of that group with that name.
    void removeChildInGroup(const QString& groupName, const QString& name);
    // Over the items of every group: none off, none on, neither.
    bool isAllSelected() const;
    bool isAllDeselected() const;
    bool isMixedState() const;

private:
    QString mName;
    QString mGroupName;
    bool mIsGroup;
    int mState;
    SourceListNode* mParent = nullptr;
    std::vector<std::unique_ptr<SourceListNode>> mChildren;
};
