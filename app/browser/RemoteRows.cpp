#include "RemoteRows.h"

#include "PathTemplate.h"
#include "RemotePaths.h"
#include "SimpleNodeData.h"
#include "SimpleTreeNode.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QThread>

#include <algorithm>
#include <future>
#include <iterator>

namespace {

const QString kFilePath = QStringLiteral("filePath");
const QString kComputerSuffix = QStringLiteral("_MAC");
const QString kSnapshotName = QStringLiteral("BackUp_nightly");

// A listing is merged by several threads once each can take this many rows.
constexpr size_t kRowsPerRange = 16 * 1024;
// Rows sampled per range to find where the ranges meet.
constexpr size_t kSamplesPerRange = 64;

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
    addRows(entries, nullptr);
}

void RemoteRows::add(const QVariantList& entries, const QList<bool>& folders) {
    addRows(entries, &folders);
}

void RemoteRows::addRows(const QVariantList& entries, const QList<bool>* knownFolders) {
    QList<QVariantMap> kept;
    QStringList names;
    QStringList paths;
    QList<bool> folders;
    kept.reserve(entries.size());
    names.reserve(entries.size());
    paths.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QVariantMap entry = entries.at(i).toMap();
        QString name = entry.value(kFilePath).toString();
        if (!PathTemplate::isPlainName(name)) {
            TSLogger::logInteractiveTrace("A listed name that is no file name was left out: \"" +
                                          traceableName(name) + "\"");
            continue;
        }
        if (knownFolders)
            folders.append(knownFolders->value(i));
        paths.append(mParentPath + u'/' + name);
        names.append(std::move(name));
        kept.append(std::move(entry));
    }
    if (kept.isEmpty())
        return;
    if (!knownFolders)
        folders = TSUtility::areRemoteDirectories(paths);
    std::vector<Row> run;
    run.reserve(size_t(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QString& name = names.at(i);
        const bool folder = folders.at(i);
        run.push_back({nodeOf(kept.at(i), paths.at(i), folder), name, asciiKey(name),
                       placeOf(mParentPath, name), folder});
    }
    std::stable_sort(run.begin(), run.end(), before);
    mRuns.push_back(std::move(run));
}

void RemoteRows::append(RemoteRows&& later) {
    mRuns.insert(mRuns.end(), std::make_move_iterator(later.mRuns.begin()),
                 std::make_move_iterator(later.mRuns.end()));
    later.mRuns.clear();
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
// a stable sort of the whole listing would. A long listing is cut by the values of a few rows into
// ranges that are merged at the same time, each into its own place of the result.
QList<TreeNode::Ptr> RemoteRows::take() {
    size_t count = 0;
    for (const std::vector<Row>& run : mRuns)
        count += run.size();
    const std::vector<const Row*> splitters = splittersFor(count);
    // Where each range begins in each run, and where the last one ends.
    std::vector<std::vector<size_t>> bounds(splitters.size() + 2, std::vector<size_t>(mRuns.size(), 0));
    for (size_t run = 0; run < mRuns.size(); ++run) {
        for (size_t range = 0; range < splitters.size(); ++range)
            bounds[range + 1][run] =
                size_t(std::lower_bound(mRuns[run].begin(), mRuns[run].end(), *splitters[range], before) -
                       mRuns[run].begin());
        bounds.back()[run] = mRuns[run].size();
    }
    QList<TreeNode::Ptr> nodes(static_cast<qsizetype>(count));
    TreeNode::Ptr* out = nodes.data();
    std::vector<std::future<void>> merges;
    for (size_t range = 0; range + 1 < bounds.size(); ++range) {
        const auto merge = [this, from = bounds[range], to = bounds[range + 1], out] {
            size_t offset = 0;
            for (const size_t start : from)
                offset += start;
            mergeRange(from, to, out + offset);
        };
        if (range + 2 < bounds.size())
            merges.push_back(std::async(std::launch::async, merge));
        else
            merge();
    }
    for (std::future<void>& merge : merges)
        merge.get();
    mRuns.clear();
    return nodes;
}

// Rows at even steps of the sorted whole, taken from a sample of every run: a range per thread
// when the listing is long enough to be worth it, none otherwise.
std::vector<const RemoteRows::Row*> RemoteRows::splittersFor(size_t count) const {
    const size_t ranges = std::clamp<size_t>(count / kRowsPerRange, 1, size_t(QThread::idealThreadCount()));
    if (ranges < 2)
        return {};
    const size_t step = std::max<size_t>(1, count / (ranges * kSamplesPerRange));
    std::vector<const Row*> sample;
    for (const std::vector<Row>& run : mRuns)
        for (size_t row = 0; row < run.size(); row += step)
            sample.push_back(&run[row]);
    std::sort(sample.begin(), sample.end(), [](const Row* a, const Row* b) { return before(*a, *b); });
    std::vector<const Row*> splitters;
    for (size_t range = 1; range < ranges; ++range)
        splitters.push_back(sample[range * sample.size() / ranges]);
    return splitters;
}

void RemoteRows::mergeRange(std::vector<size_t> next, const std::vector<size_t>& end, TreeNode::Ptr* out) {
    // Ordered so that the heap's top is the run whose next row comes first.
    const auto comesLater = [this, &next](size_t first, size_t second) {
        const Row& a = mRuns[first][next[first]];
        const Row& b = mRuns[second][next[second]];
        if (before(b, a))
            return true;
        return !before(a, b) && second < first;
    };
    std::vector<size_t> heap;
    for (size_t run = 0; run < mRuns.size(); ++run)
        if (next[run] < end[run])
            heap.push_back(run);
    std::make_heap(heap.begin(), heap.end(), comesLater);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), comesLater);
        const size_t run = heap.back();
        *out++ = std::move(mRuns[run][next[run]].node);
        if (++next[run] < end[run])
            std::push_heap(heap.begin(), heap.end(), comesLater);
        else
            heap.pop_back();
    }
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
