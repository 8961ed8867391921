#include "ListingReplyReader.h"

#include "RemoteListingJob.h"
#include "RemoteListingWorker.h"
#include "RemotePaths.h"
#include "TSUtility.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

const QString kFilePath = QStringLiteral("filePath");

// A piece of the reply may hold a megabyte of records. Cut at record ends into texts of about
// this many characters, it is read by all the pool's threads at once instead of by one while the
// others wait at the reply's end.
constexpr qsizetype kReadingChars = 32 * 1024;

} // namespace

ListingReplyReader::ListingReplyReader(const RemoteAccount& account, const QString& folder, bool forBrowser)
    : mAccount(account), mFolder(folder),
      mListedFolder(RemotePaths::withSnapshotUser(folder, account.accountUser, account.storageUser)),
      mRowsParent(folder == QLatin1String("/") ? QString() : folder), mForBrowser(forBrowser) {
    if (mForBrowser)
        mRows.emplace(mRowsParent);
    // Two cores stay for the request's own threads, which read the reply and cut it: starved, they
    // would hold back the very bytes the pool waits for.
    mPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
}

ListingReplyReader::~ListingReplyReader() {
    mPool.waitForDone();
}

void ListingReplyReader::add(QByteArrayView bytes) {
    const QString text = mStream.add(bytes);
    if (!text.isEmpty())
        startReading(text);
    takeParts(false);
}

void ListingReplyReader::finish(const QByteArray& reply) {
    const QString text = mStream.finish();
    if (!text.isEmpty())
        startReading(text);
    takeParts(true);
    if (mStream.isUtf8()) {
        traceRefusedNames(mRefused);
        return;
    }
    mEntries = {};
    if (mRows)
        mRows.emplace(mRowsParent);
    keep(arranged(RemoteListingJob::entriesOfReply(reply, mAccount, mFolder)));
}

QVariantList ListingReplyReader::entries() const {
    QVariantList all;
    for (const QVariantList& place : mEntries)
        all += place;
    return all;
}

QList<TreeNode::Ptr> ListingReplyReader::takeRows() {
    return mRows ? mRows->take() : QList<TreeNode::Ptr>();
}

ListingReplyReader::Part ListingReplyReader::read(const QString& text) const {
    QStringList refused;
    const QVariantList entries = TSUtility::collectServerFilesOfFolder(text, mListedFolder, &refused);
    Part part = arranged(
        RemotePaths::renameSnapshotEntries(entries, mFolder, mAccount.accountUser, mAccount.storageUser));
    part.refused = refused;
    return part;
}

ListingReplyReader::Part ListingReplyReader::arranged(const QVariantList& entries) const {
    Part part;
    if (!mForBrowser) {
        part.entries[0] = entries;
        return part;
    }
    for (const QVariant& entry : entries)
        part.entries[size_t(RemoteRows::placeOf(mRowsParent, entry.toMap().value(kFilePath).toString()))] +=
            entry;
    part.rows.emplace(mRowsParent);
    part.rows->add(entries);
    return part;
}

void ListingReplyReader::startReading(const QString& text) {
    const QStringView all(text);
    qsizetype start = 0;
    while (all.size() - start > 2 * kReadingChars) {
        // Record ends are found from the front, as the whole reply's split finds them.
        qsizetype end = start;
        while (end - start < kReadingChars) {
            const qsizetype bar = all.indexOf(u"||", end);
            if (bar < 0)
                break;
            end = bar + 2;
        }
        if (end - start < kReadingChars)
            break;
        startReadingPart(text.mid(start, end - start));
        start = end;
    }
    startReadingPart(start == 0 ? text : text.mid(start));
}

void ListingReplyReader::startReadingPart(const QString& text) {
    auto reading = std::make_shared<std::packaged_task<Part()>>([this, text] { return read(text); });
    mReading.push_back(reading->get_future());
    mPool.start([reading] { (*reading)(); });
}

void ListingReplyReader::takeParts(bool wait) {
    while (!mReading.empty() &&
           (wait || mReading.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        keep(mReading.front().get());
        mReading.pop_front();
    }
}

void ListingReplyReader::keep(Part part) {
    for (size_t place = 0; place < part.entries.size(); ++place)
        mEntries[place] += part.entries[place];
    if (mRows && part.rows)
        mRows->append(std::move(*part.rows));
    mRefused += part.refused;
}
