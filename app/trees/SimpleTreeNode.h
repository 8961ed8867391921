#pragma once

#include "TreeNode.h"

#include <QVariantList>

class LocalTreeRules;

// The builders of one level of a browser tree: from a local folder, or from the entries of a
// remote listing (records with "filePath", "fileSize", "fileModificationDate" and "Version").
// Only one level is built; a deeper one when its row is expanded.
class SimpleTreeNode : public TreeNode {
public:
    using TreeNode::TreeNode;

    // The folder as a group named by its path, with its kept entries as children: folders
    // and files mixed in the local order, each with its full path.
    static std::shared_ptr<SimpleTreeNode> treeFromPath(const QString& localPath);
    static std::shared_ptr<SimpleTreeNode> treeFromPath(const QString& localPath,
                                                        const LocalTreeRules& rules);
    // The account's root (no path, no parent) with one child per entry: snapshot folders, then
    // computer folders, then folders and files as the remote order puts them (RemoteRows).
    static std::shared_ptr<SimpleTreeNode> treeFromRemotePath(const QString& remotePath,
                                                              const QVariantList& entries);
    // The account's root over rows made already.
    static std::shared_ptr<SimpleTreeNode> remoteRoot(const QString& remotePath,
                                                      const QList<TreeNode::Ptr>& rows);
};
