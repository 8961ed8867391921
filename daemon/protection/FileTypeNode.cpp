/*
 * Builds a balanced search tree from a list of endings and compares a path's ending with one node.
 * The sort in CreateTree and the comparison in Compare must follow the same byte order, or a
 * lookup would turn into the wrong subtree.
 */
#include "FileTypeNode.h"

#include "FileRef.h"

#include <algorithm>

std::unique_ptr<Node> FileTypeNode::CreateTree(const QStringList& endings) {
    QList<QByteArray> sorted;
    for (const QString& ending : endings)
        sorted.append(ending.toUtf8());
    // Byte order, so that the lookup's byte comparison walks the tree the way it was built.
    std::sort(sorted.begin(), sorted.end());
    return CreateNode(sorted, 1, int(sorted.size()));
}

std::unique_ptr<Node> FileTypeNode::CreateNode(const QList<QByteArray>& sorted, int start, int end) {
    if (end < start)
        return nullptr;
    // Positions count from 1: for three endings the middle is 2, so sorted[1] becomes the root,
    // with sorted[0] on its left and sorted[2] on its right.
    const int middle = (start + end) / 2;
    auto node = std::make_unique<FileTypeNode>();
    node->SetData(sorted[middle - 1]);
    if (auto left = CreateNode(sorted, start, middle - 1)) {
        left->SetParent(node.get());
        node->SetLChild(std::move(left));
    }
    if (auto right = CreateNode(sorted, middle + 1, end)) {
        right->SetParent(node.get());
        node->SetRChild(std::move(right));
    }
    return node;
}

int FileTypeNode::Compare(const FileRef& path, int index) const {
    const QByteArray& text = bytes();
    if (index < 0)
        return -1;
    for (int at = 0;; ++at) {
        const bool pathEnded = index + at >= path.length();
        const bool textEnded = at >= text.size();
        if (pathEnded)
            return textEnded ? 0 : -1;
        if (textEnded)
            return 1;
        // The casts keep bytes above 127 in sorted order. ".txt" against a node ".txz" gives 116 -
        // 122 = -6, so the lookup goes left.
        const int difference = int(static_cast<unsigned char>(path.characterAtIndex(index + at))) -
                               int(static_cast<unsigned char>(text[at]));
        if (difference != 0)
            return difference;
    }
}
