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

bool isAscii(QStringView name) {
    return std::all_of(name.cbegin(), name.cend(), [](QChar unit) { return unit.unicode() < 0x80; });
}

char16_t folded(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// Two ASCII names in the order of their lower-case bytes, which is the case-insensitive
// comparison's; read in place, as a key made per row would cost an allocation each.
int compareFolded(QStringView first, QStringView second) {
    const qsizetype common = std::min(first.size(), second.size());
    const QChar* a = first.data();
    const QChar* b = second.data();
    for (qsizetype i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = folded(a[i].unicode());
        const char16_t y = folded(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return first.size() < second.size() ? -1 : (first.size() > second.size() ? 1 : 0);
}

TreeNode::Ptr nodeOf(const RemoteEntry& entry, const QString& path, bool folder) {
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
    QList<RemoteEntry> records;
    records.reserve(entries.size());
    for (const QVariant& entry : entries)
        records.append(RemoteEntry::fromRecord(entry.toMap()));
    addRows(records, false);
}

void RemoteRows::add(const QList<RemoteEntry>& entries) {
    addRows(entries, true);
}

// The row's path is the entry's own when the listing gave it that very one, which spares a copy
// per row of a long listing.
QString RemoteRows::pathOf(const RemoteEntry& entry) const {
    const QStringView path(entry.path);
    if (path.size() == mParentPath.size() + 1 + entry.name.size() && path.startsWith(mParentPath) &&
        path.at(mParentPath.size()) == u'/' && path.endsWith(entry.name))
        return entry.path;
    return mParentPath + u'/' + entry.name;
}

void RemoteRows::addRows(const QList<RemoteEntry>& entries, bool kindsKnown) {
    QList<bool> folders;
    if (!kindsKnown) {
        QStringList paths;
        paths.reserve(entries.size());
        for (const RemoteEntry& entry : entries)
            paths.append(pathOf(entry));
        folders = TSUtility::areRemoteDirectories(paths);
    }
    std::vector<Row> run;
    run.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RemoteEntry& entry = entries.at(i);
        if (!PathTemplate::isPlainName(entry.name)) {
            TSLogger::logInteractiveTrace("A listed name that is no file name was left out: \"" +
                                          traceableName(entry.name) + "\"");
            continue;
        }
        const bool folder = kindsKnown ? entry.folder : folders.at(i);
        // The node's name shares the entry's characters, which the row reads as long as it holds
        // the node.
        run.push_back({nodeOf(entry, pathOf(entry), folder), entry.name, placeOf(mParentPath, entry.name),
                       folder, isAscii(entry.name)});
    }
    if (run.empty())
        return;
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
    if (first.ascii && second.ascii)
        return compareFolded(first.name, second.name) < 0;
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
