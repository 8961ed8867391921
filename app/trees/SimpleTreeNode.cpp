/*
 * Builds a root node with its first level of children. The local way reads the folder once, sorts
 * the entries by the kinds found in that reading, drops what the rules or the file name filter
 * reject and gives each kept child its full path. The remote way lets RemoteRows make the rows and
 * hangs them under a root made for them.
 */
#include "SimpleTreeNode.h"

#include "LocalTreeRules.h"
#include "RemoteRows.h"
#include "SimpleNodeData.h"
#include "TSUtility.h"
#include "TreeComparators.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// The root folder already ends in a slash: "/" and "etc" give "/etc", while "/Users" and "ann"
// give "/Users/ann".
QString localChildPath(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + "/" + name;
}

// Gives nullptr for a file whose name tessaryExtension does not show; folders are not put to that
// test.
TreeNode::Ptr localChild(const QString& name, const QString& fullPath, bool folder) {
    std::shared_ptr<SimpleNodeData> data;
    if (!folder) {
        if (!tessaryExtension::fileVisible(name))
            return nullptr;
        data = SimpleNodeData::leafDataWithName(name);
    } else {
        data = SimpleNodeData::groupDataWithName(name);
    }
    auto node = std::make_shared<SimpleTreeNode>(data);
    node->setNodePath(fullPath);
    return node;
}

} // namespace

std::shared_ptr<SimpleTreeNode> SimpleTreeNode::treeFromPath(const QString& localPath) {
    return treeFromPath(localPath, LocalTreeRules::current());
}

std::shared_ptr<SimpleTreeNode> SimpleTreeNode::treeFromPath(const QString& localPath,
                                                             const LocalTreeRules& rules) {
    // What is not a directory becomes a lone leaf named by its path, with no node path and no
    // children; the rules are not asked.
    if (!TSUtility::isDirectory(localPath))
        return std::make_shared<SimpleTreeNode>(SimpleNodeData::leafDataWithName(localPath));
    auto root = std::make_shared<SimpleTreeNode>(SimpleNodeData::groupDataWithName(localPath));
    root->setNodePath(localPath);
    // The listing tells each entry's kind; a link is followed to what it names.
    QList<LocalEntry> entries;
    // Hidden and System are asked for explicitly, since AllEntries alone passes over such entries.
    QDirIterator listing(localPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (listing.hasNext()) {
        listing.next();
        const QFileInfo entry = listing.fileInfo();
        entries.append({entry.fileName(), entry.isDir()});
    }
    QList<TreeNode::Ptr> children;
    for (const LocalEntry& entry : sortedLocalEntries(entries)) {
        const QString fullPath = localChildPath(localPath, entry.name);
        // The rules judge folders and files alike, before a node is made for them.
        if (rules.leavesOut(localPath, entry.name, fullPath))
            continue;
        if (TreeNode::Ptr child = localChild(entry.name, fullPath, entry.folder))
            children.append(child);
    }
    // The list is already sorted, and inserting it also sets root as the parent of each child.
    root->insertChildren(children, 0);
    return root;
}

std::shared_ptr<SimpleTreeNode> SimpleTreeNode::treeFromRemotePath(const QString& remotePath,
                                                                   const QVariantList& entries) {
    return remoteRoot(remotePath, RemoteRows::ofRoot(entries));
}

std::shared_ptr<SimpleTreeNode> SimpleTreeNode::remoteRoot(const QString& remotePath,
                                                           const QList<TreeNode::Ptr>& rows) {
    // The root row is never shown; its texts only fill the data a row must have.
    RemoteEntry entry;
    entry.name = remotePath;
    entry.size = QStringLiteral("123456");
    entry.date = QStringLiteral("789654");
    auto root = std::make_shared<SimpleTreeNode>(SimpleNodeData::groupDataWithRemoteFileDict(entry));
    // setChildren makes this root the parent of the rows, which the bare list does not do.
    root->setChildren(rows);
    return root;
}
