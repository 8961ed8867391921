#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class FileRef;

// One node of a binary search tree over byte texts. The tree owns its children; the parent link
// is only a way back up.
class Node {
public:
    virtual ~Node() = default;

    QString Data() const { return QString::fromUtf8(mData); }
    const QByteArray& bytes() const { return mData; }
    void SetData(const QByteArray& data) { mData = data; }
    Node* Parent() const { return mParent; }
    void SetParent(Node* parent) { mParent = parent; }
    Node* LChild() const { return mLChild.get(); }
    void SetLChild(std::unique_ptr<Node> child) { mLChild = std::move(child); }
    Node* RChild() const { return mRChild.get(); }
    void SetRChild(std::unique_ptr<Node> child) { mRChild = std::move(child); }

    // How the path from the index compares with this node: 0 equal, negative to go left,
    // positive to go right. A plain node compares equal to everything.
    virtual int Compare(const FileRef& path, int index) const;

    // Walks from the root: 0 when a node compares equal, else the last answer.
    static int TreeLookUp(const Node* root, const FileRef& path, int index);

private:
    Node* mParent = nullptr;
    std::unique_ptr<Node> mLChild;
    std::unique_ptr<Node> mRChild;
    QByteArray mData;
};
