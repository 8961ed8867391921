#pragma once

#include "Node.h"

#include <QStringList>

#include <memory>

// A node of the tree of file-type endings (".txt", ".DS_Store"): a balanced search tree built
// once from a list, in which a path's ending is looked up from its type location.
class FileTypeNode : public Node {
public:
    // The balanced tree of the endings, sorted by their bytes; none for an empty list.
    static std::unique_ptr<Node> CreateTree(const QStringList& endings);
    // The node of positions start to end (1-based) of the sorted endings and its subtrees.
    static std::unique_ptr<Node> CreateNode(const QList<QByteArray>& sorted, int start, int end);

    // The path's bytes from the type location against this node's text: their first difference
    // (path minus node); 0 when both end together; -1 when the path ends first or has no type;
    // 1 when the node's text ends first.
    int Compare(const FileRef& path, int index) const override;
};
