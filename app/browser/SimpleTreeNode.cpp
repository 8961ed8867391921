#include "SimpleTreeNode.h"

#include "LocalTreeRules.h"
#include "PathTemplate.h"
#include "SimpleNodeData.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "TreeComparators.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// What the trace shows of a refused name: its bytes escaped, so a line break or NUL in it
// cannot forge or cut a trace line; cut to a size that says enough.
QString traceableName(const QString& name) {
    return QString::fromLatin1(name.left(200).toUtf8().toPercentEncoding(" "));
}

QString localChildPath(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + "/" + name;
}

TreeNode::Ptr localChild(const QString& name, const QString& fullPath, bool folder) {
    std::shared_ptr<SimpleNodeData> data;
    if (!folder) {
        if (!tessaryExtension::fileVisible(name))
            return nullptr;
        data = SimpleNodeData::leafDataWithName(name);
    } else {
        // A hidden folder stays out even with hidden files shown: it holds the system's and the
        // applications' own state, never a place to choose from.
        if (name.startsWith('.'))
            return nullptr;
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
    if (!TSUtility::isDirectory(localPath))
        return std::make_shared<SimpleTreeNode>(SimpleNodeData::leafDataWithName(localPath));
    auto root = std::make_shared<SimpleTreeNode>(SimpleNodeData::groupDataWithName(localPath));
    root->setNodePath(localPath);
    // The listing tells each entry's kind; a link is followed to what it names.
    QList<LocalEntry> entries;
    QDirIterator listing(localPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (listing.hasNext()) {
        listing.next();
        const QFileInfo entry = listing.fileInfo();
        entries.append({entry.fileName(), entry.isDir()});
    }
    QList<TreeNode::Ptr> children;
    for (const LocalEntry& entry : sortedLocalEntries(entries)) {
        const QString fullPath = localChildPath(localPath, entry.name);
        if (rules.leavesOut(localPath, entry.name, fullPath))
            continue;
        if (TreeNode::Ptr child = localChild(entry.name, fullPath, entry.folder))
            children.append(child);
    }
    root->insertChildren(children, 0);
    return root;
}

std::shared_ptr<SimpleTreeNode> SimpleTreeNode::treeFromRemotePath(const QString& remotePath,
                                                                   const QVariantList& entries) {
    // The root row is never shown; its texts only fill the data a row must have.
    auto root = std::make_shared<SimpleTreeNode>(SimpleNodeData::groupDataWithRemoteFileDict(
        {{"filePath", remotePath}, {"fileSize", "123456"}, {"fileModificationDate", "789654"}}));
    QVariantList sorted = sortedRemoteEntries(entries, QString());
    TSUtility::moveSnapshotFoldersToTop(&sorted);
    root->insertChildren(remoteChildren(QString(), sorted, SimpleNodeData::kUnchecked), 0);
    return root;
}

QList<TreeNode::Ptr> SimpleTreeNode::remoteChildren(const QString& parentPath, const QVariantList& entries,
                                                    int checkState) {
    QList<TreeNode::Ptr> children;
    children.reserve(entries.size());
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(QStringLiteral("filePath")).toString();
        if (!PathTemplate::isPlainName(name)) {
            TSLogger::logInteractiveTrace("A listed name that is no file name was left out: \"" +
                                          traceableName(name) + "\"");
            continue;
        }
        const QString path = parentPath + "/" + name;
        auto data = TSUtility::isRemoteDirectory(path) ? SimpleNodeData::groupDataWithRemoteFileDict(entry)
                                                       : SimpleNodeData::leafDataWithRemoteFileDict(entry);
        data->setIsCheckValue(checkState);
        auto node = std::make_shared<SimpleTreeNode>(data);
        node->setNodePath(path);
        node->setFileSize(data->size());
        node->setModDate(data->modDate());
        node->setFileVersion(data->fileVersion());
        children.append(node);
    }
    return children;
}
