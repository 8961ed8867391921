#include "ListingReplyReader.h"

#include "RemoteListingJob.h"
#include "RemoteListingWorker.h"
#include "RemotePaths.h"
#include "TSUtility.h"

#include <QThread>

#include <algorithm>
#include <memory>

namespace {

const QString kFilePath = QStringLiteral("filePath");

} // namespace

ListingReplyReader::ListingReplyReader(const RemoteAccount& account, const QString& folder, bool forBrowser)
    : mAccount(account), mFolder(folder),
      mListedFolder(RemotePaths::withSnapshotUser(folder, account.accountUser, account.storageUser)),
      mRowsParent(folder == QLatin1String("/") ? QString() : folder), mForBrowser(forBrowser) {
    // Two cores stay for the request's own threads, which read the reply and cut it: starved, they
    // would hold back the very bytes the pool waits for.
    mPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
}

ListingReplyReader::~ListingReplyReader() {
    mPool.waitForDone();
}

void ListingReplyReader::add(QByteArrayView bytes) {
    for (const AccountListingStream::Piece& piece : mStream.add(bytes))
        startReading(piece);
}

void ListingReplyReader::finish() {
    startReading(mStream.finish());
    bool utf8 = true;
    QStringList refused;
    for (std::future<Part>& reading : mReading) {
        mParts.push_back(reading.get());
        utf8 = utf8 && mParts.back().utf8;
        refused += mParts.back().refused;
    }
    mReading.clear();
    if (utf8) {
        traceRefusedNames(refused);
        return;
    }
    QByteArray reply;
    for (const Part& part : mParts)
        reply += part.bytes;
    mParts.clear();
    mParts.push_back(arranged(RemoteListingJob::entriesOfReply(reply, mAccount, mFolder)));
}

QVariantList ListingReplyReader::entries() const {
    qsizetype count = 0;
    for (const Part& part : mParts)
        for (const QVariantList& place : part.entries)
            count += place.size();
    QVariantList all;
    all.reserve(count);
    for (size_t place = 0; place < RemoteRows::kPlaces; ++place)
        for (const Part& part : mParts)
            all += part.entries[place];
    return all;
}

QList<TreeNode::Ptr> ListingReplyReader::takeRows() {
    if (!mForBrowser)
        return {};
    RemoteRows rows(mRowsParent);
    for (Part& part : mParts)
        if (part.rows)
            rows.append(std::move(*part.rows));
    return rows.take();
}

ListingReplyReader::Part ListingReplyReader::read(const AccountListingStream::Piece& piece) const {
    const std::optional<QString> text = AccountListingStream::text(piece);
    if (!text) {
        Part part;
        part.utf8 = false;
        part.bytes = piece.bytes;
        return part;
    }
    QStringList refused;
    QList<bool> folders;
    const QVariantList entries =
        TSUtility::collectServerFilesOfFolder(*text, mListedFolder, &refused, &folders);
    // A renamed snapshot entry keeps its kind.
    Part part = arranged(
        RemotePaths::renameSnapshotEntries(entries, mFolder, mAccount.accountUser, mAccount.storageUser),
        &folders);
    part.refused = refused;
    part.bytes = piece.bytes;
    return part;
}

ListingReplyReader::Part ListingReplyReader::arranged(const QVariantList& entries,
                                                      const QList<bool>* folders) const {
    Part part;
    if (!mForBrowser) {
        part.entries[0] = entries;
        return part;
    }
    for (const QVariant& entry : entries)
        part.entries[size_t(RemoteRows::placeOf(mRowsParent, entry.toMap().value(kFilePath).toString()))] +=
            entry;
    part.rows.emplace(mRowsParent);
    if (folders)
        part.rows->add(entries, *folders);
    else
        part.rows->add(entries);
    return part;
}

void ListingReplyReader::startReading(const AccountListingStream::Piece& piece) {
    if (piece.bytes.isEmpty())
        return;
    auto reading = std::make_shared<std::packaged_task<Part()>>([this, piece] { return read(piece); });
    mReading.push_back(reading->get_future());
    mPool.start([reading] { (*reading)(); });
}
