#include "RemoteRows.h"

#include "PathTemplate.h"
#include "RemotePaths.h"
#include "SimpleNodeData.h"
#include "SimpleTreeNode.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <algorithm>
#include <iterator>

namespace {

const QString kFilePath = QStringLiteral("filePath");
const QString kComputerSuffix = QStringLiteral("_MAC");
const QString kSnapshotName = QStringLiteral("BackUp_nightly");

// What the trace shows of a refused name: its bytes escaped, so a line break or NUL in it
// cannot forge or cut a trace line; cut to a size that says enough.
QString traceableName(const QString& name) {
    return QString::fromLatin1(name.left(200).toUtf8().toPercentEncoding(" "));
}

QByteArray asciiKey(const QString& name) {
    QByteArray key(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (unit >= 0x80)
            return {};
        key[i] = char(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
    }
    return key;
}

TreeNode::Ptr nodeOf(const QVariantMap& entry, const QString& path, bool folder) {
    auto data = folder ? SimpleNodeData::groupDataWithRemoteFileDict(entry)
                       : SimpleNodeData::leafDataWithRemoteFileDict(entry);
    auto node = std::make_shared<SimpleTreeNode>(data);
    node->setNodePath(path);
    node->setFileSize(data->size());
    node->setModDate(data->modDate());
    node->setFileVersion(data->fileVersion());
    return node;
}

} // namespace

RemoteRows::RemoteRows(const QString& parentPath) : mParentPath(parentPath) {}

void RemoteRows::add(const QVariantList& entries) {
    QList<QVariantMap> kept;
    QStringList names;
    QStringList paths;
    kept.reserve(entries.size());
    names.reserve(entries.size());
    paths.reserve(entries.size());
    for (const QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        QString name = entry.value(kFilePath).toString();
        if (!PathTemplate::isPlainName(name)) {
            TSLogger::logInteractiveTrace("A listed name that is no file name was left out: \"" +
                                          traceableName(name) + "\"");
            continue;
        }
        paths.append(mParentPath + u'/' + name);
        names.append(std::move(name));
        kept.append(std::move(entry));
    }
    if (kept.isEmpty())
        return;
    const QList<bool> folders = TSUtility::areRemoteDirectories(paths);
    const size_t start = mRows.size();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QString& name = names.at(i);
        const bool folder = folders.at(i);
        mRows.push_back({nodeOf(kept.at(i), paths.at(i), folder), name, asciiKey(name),
                         placeOf(mParentPath, name), folder});
    }
    std::stable_sort(mRows.begin() + qsizetype(start), mRows.end(), before);
    pushRun(start);
}

void RemoteRows::append(RemoteRows&& later) {
    while (later.mRunStarts.size() > 1)
        later.mergeLastRuns();
    later.mRunStarts.clear();
    if (later.mRows.empty())
        return;
    const size_t start = mRows.size();
    mRows.insert(mRows.end(), std::make_move_iterator(later.mRows.begin()),
                 std::make_move_iterator(later.mRows.end()));
    later.mRows.clear();
    pushRun(start);
}

void RemoteRows::pushRun(size_t start) {
    mRunStarts.push_back(start);
    // A run is merged with the one before it once it is as long, as a merge sort would, so that
    // no row is moved more often than the sorting needs.
    while (mRunStarts.size() > 1 &&
           mRunStarts.back() - mRunStarts[mRunStarts.size() - 2] <= mRows.size() - mRunStarts.back())
        mergeLastRuns();
}

void RemoteRows::mergeLastRuns() {
    const size_t last = mRunStarts.back();
    mRunStarts.pop_back();
    std::inplace_merge(mRows.begin() + qsizetype(mRunStarts.back()), mRows.begin() + qsizetype(last),
                       mRows.end(), before);
}

// Inside a snapshot that lists no computer's folder every row has the same place, so the place
// needs no look at the other entries.
int RemoteRows::placeOf(const QString& parentPath, const QString& name) {
    if (parentPath.isEmpty())
        return name.startsWith(kSnapshotName) ? 0 : (name.endsWith(kComputerSuffix) ? 1 : 2);
    if (parentPath.startsWith(RemotePaths::kSnapshotPrefix))
        return name.endsWith(kComputerSuffix) ? 0 : 1;
    return 0;
}

bool RemoteRows::before(const Row& first, const Row& second) {
    if (first.place != second.place)
        return first.place < second.place;
    if (first.folder != second.folder)
        return first.folder;
    if (!first.key.isEmpty() && !second.key.isEmpty())
        return first.key.compare(second.key) < 0;
    return first.name.compare(second.name, Qt::CaseInsensitive) < 0;
}

QList<TreeNode::Ptr> RemoteRows::take() {
    while (mRunStarts.size() > 1)
        mergeLastRuns();
    mRunStarts.clear();
    QList<TreeNode::Ptr> nodes;
    nodes.reserve(qsizetype(mRows.size()));
    for (Row& row : mRows)
        nodes.append(std::move(row.node));
    mRows.clear();
    return nodes;
}

QList<TreeNode::Ptr> RemoteRows::ofRoot(const QVariantList& entries) {
    RemoteRows rows{QString()};
    rows.add(entries);
    return rows.take();
}

QList<TreeNode::Ptr> RemoteRows::ofFolder(const QString& path, const QVariantList& entries) {
    RemoteRows rows(path);
    rows.add(entries);
    return rows.take();
}
