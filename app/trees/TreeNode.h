#pragma once

#include "TreeNodeData.h"

#include <QList>
#include <QString>

#include <memory>

class SimpleNodeData;

// One node of a browser tree: its data, its children in display order, its full path (a local
// absolute path, or a remote path beginning with "/") and the size, date and version texts of
// the outline's columns. A node owns its children; a child knows its parent without owning it,
// and inserting a child sets that link while removing it clears it, so a node that outlives its
// removal (held by a job or a selection) never points into a tree it left.
class TreeNode {
public:
    using Ptr = std::shared_ptr<TreeNode>;

    explicit TreeNode(std::shared_ptr<TreeNodeData> data = {}, TreeNode* parent = nullptr,
                      const QList<Ptr>& children = {});
    virtual ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    static Ptr treeNodeWithData(std::shared_ptr<TreeNodeData> data);

    std::shared_ptr<TreeNodeData> nodeData() const { return mNodeData; }
    void setNodeData(std::shared_ptr<TreeNodeData> data) { mNodeData = std::move(data); }
    // The data as a file or folder row; nullptr for data of another kind.
    SimpleNodeData* simpleNodeData() const;
    TreeNode* nodeParent() const { return mNodeParent; }
    void setNodeParent(TreeNode* parent) { mNodeParent = parent; }
    QString nodePath() const { return mTreeNodePath; }
    void setNodePath(const QString& path) { mTreeNodePath = path; }
    QString fileSize() const { return mFileSize; }
    void setFileSize(const QString& size) { mFileSize = size; }
    QString modDate() const { return mModifiedDate; }
    void setModDate(const QString& date) { mModifiedDate = date; }
    QString fileVersion() const { return mFileVersion; }
    void setFileVersion(const QString& version) { mFileVersion = version; }

    QList<Ptr> children() const { return mNodeChildren; }
    // Replaces the children: the old ones lose this parent, the new ones gain it.
    void setChildren(const QList<Ptr>& children);
    int numberOfChildren() const { return int(mNodeChildren.size()); }
    // nullptr outside the children.
    Ptr childAtIndex(int index) const;
    Ptr firstChild() const;
    Ptr lastChild() const;
    // The index of that very node among the children (nodes are equal only to themselves); -1
    // when it is none of them.
    int indexOfChild(const TreeNode* child) const;
    // An index outside the children is clamped to their ends.
    void insertChild(const Ptr& child, int index);
    void insertChildren(const QList<Ptr>& children, int index);
    // Nothing happens for a node that is not a child.
    void removeChild(const TreeNode* child);
    void removeChildrenIdenticalTo(const QList<const TreeNode*>& children);
    void removeFromParent();

    int compare(const TreeNode& other) const;
    // The children by compare(), then each child's children, all the way down.
    void recursiveSortChildren();

    // True when the node is this node or one of its ancestors.
    bool isDescendantOfNode(const TreeNode* node) const;
    bool isDescendantOfNodeInArray(const QList<Ptr>& nodes) const;
    // The smallest set that holds every node of the list or an ancestor of it: each node is
    // replaced by its highest ancestor in the list, each such top node taken once, in the order
    // of first appearance.
    static QList<Ptr> minimumNodeCoverFromNodesInArray(const QList<Ptr>& nodes);

    QString description() const;

private:
    void adopt(const Ptr& child);

    TreeNode* mNodeParent = nullptr;
    std::shared_ptr<TreeNodeData> mNodeData;
    QList<Ptr> mNodeChildren;
    QString mTreeNodePath;
    QString mFileSize;
    QString mModifiedDate;
    QString mFileVersion;
};
