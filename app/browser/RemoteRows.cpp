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
    mRunStarts.push_back(start);
}

void RemoteRows::append(RemoteRows&& later) {
    const size_t offset = mRows.size();
    for (const size_t start : later.mRunStarts)
        mRunStarts.push_back(offset + start);
    mRows.insert(mRows.end(), std::make_move_iterator(later.mRows.begin()),
                 std::make_move_iterator(later.mRows.end()));
    later.mRows.clear();
    later.mRunStarts.clear();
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

// One merge of all the runs at once moves each row once, where merging them two by two would
// move it once for every level. A tie goes to the earlier run, which keeps the server's order as
// a stable sort of the whole listing would.
QList<TreeNode::Ptr> RemoteRows::take() {
    struct Cursor {
        size_t next;
        size_t end;
    };
    std::vector<Cursor> cursors;
    for (size_t run = 0; run < mRunStarts.size(); ++run)
        cursors.push_back(
            {mRunStarts[run], run + 1 < mRunStarts.size() ? mRunStarts[run + 1] : mRows.size()});
    // Ordered so that the heap's top is the run whose next row comes first.
    const auto comesLater = [this, &cursors](size_t first, size_t second) {
        const Row& a = mRows[cursors[first].next];
        const Row& b = mRows[cursors[second].next];
        if (before(b, a))
            return true;
        return !before(a, b) && second < first;
    };
    std::vector<size_t> heap;
    for (size_t run = 0; run < cursors.size(); ++run)
        if (cursors[run].next < cursors[run].end)
            heap.push_back(run);
    std::make_heap(heap.begin(), heap.end(), comesLater);
    QList<TreeNode::Ptr> nodes;
    nodes.reserve(qsizetype(mRows.size()));
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), comesLater);
        Cursor& cursor = cursors[heap.back()];
        nodes.append(std::move(mRows[cursor.next].node));
        if (++cursor.next < cursor.end)
            std::push_heap(heap.begin(), heap.end(), comesLater);
        else
            heap.pop_back();
    }
    mRows.clear();
    mRunStarts.clear();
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
