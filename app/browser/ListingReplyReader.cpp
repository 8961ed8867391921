/*
 * Cuts a reply into pieces as it arrives, parses each on a pool thread and joins the results in
 * the reply's order. add queues pieces; finish queues the rest and waits for them all, and only
 * then is there anything for entries, takeNames and takeRows to give. One piece that is not UTF-8
 * makes finish discard the results and parse the joined bytes again. The pool's threads read only
 * constant members, so they need no lock.
 */
#include "ListingReplyReader.h"

#include "MacRomanText.h"
#include "RemoteListingWorker.h"
#include "RemotePaths.h"
#include "TSUtility.h"

#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// Shorter replies ("\n", "Invalid path.", "Invalid account.") hold no entry.
constexpr qsizetype kShortestListing = 20;

} // namespace

// On 8 cores the pool gets 6 threads; on 3 or fewer it gets one.
ListingReplyReader::ListingReplyReader(const RemoteAccount& account, const QString& folder, bool forBrowser)
    : mAccount(account), mFolder(folder),
      mListedFolder(RemotePaths::withSnapshotUser(folder, account.accountUser, account.storageUser)),
      mRowsParent(folder == QLatin1String("/") ? QString() : folder), mForBrowser(forBrowser) {
    // Two cores stay for the request's own threads, which read the reply and cut it: starved, they
    // would hold back the very bytes the pool waits for.
    mPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
}

ListingReplyReader::~ListingReplyReader() {
    // The tasks use this object's members, so they must end first, even when the request failed
    // and finish was not called.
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
        // get blocks until this piece is done. Waiting in queue order restores the reply's order,
        // whichever thread was quickest.
        mParts.push_back(reading.get());
        utf8 = utf8 && mParts.back().utf8;
        refused += mParts.back().refused;
    }
    mReading.clear();
    if (utf8) {
        traceRefusedNames(refused);
        return;
    }
    // One bad piece decides for the whole: if only the second of three is not UTF-8, all three are
    // joined and read again. The refused names found so far are dropped, as wholeReplyEntries
    // traces its own.
    QByteArray reply;
    for (const Part& part : mParts)
        reply += part.bytes;
    mParts.clear();
    mParts.push_back(arranged(wholeReplyEntries(reply, mAccount, mFolder)));
}

QList<RemoteEntry> ListingReplyReader::wholeReplyEntries(const QByteArray& reply,
                                                         const RemoteAccount& account,
                                                         const QString& folder) {
    const QString text = MacRomanText::decodeReply(reply);
    // Counted in decoded characters: a text of 20 gives no entries, one of 21 is parsed.
    if (text.size() <= kShortestListing)
        return {};
    TSUtility::setShowHiddenFiles(account.showHiddenFiles);
    QStringList refused;
    const QString listed = RemotePaths::withSnapshotUser(folder, account.accountUser, account.storageUser);
    QList<RemoteEntry> entries = TSUtility::collectServerEntriesOfFolder(text, listed, &refused);
    traceRefusedNames(refused);
    // The entries were parsed under the server's name for the folder; they are renamed to the
    // folder the caller asked for.
    RemotePaths::renameSnapshotEntries(&entries, folder, account.accountUser, account.storageUser);
    return entries;
}

QVariantList ListingReplyReader::entries() const {
    QList<RemoteEntry> all;
    for (const Part& part : mParts)
        all += part.entries;
    return RemoteEntry::toRecords(all);
}

// The names are moved, not copied: a copy would count a reference on each name, in memory
// another thread wrote.
QStringList ListingReplyReader::takeNames() {
    if (!mForBrowser) {
        QStringList names;
        for (const Part& part : mParts)
            for (const RemoteEntry& entry : part.entries)
                names.append(entry.name);
        return names;
    }
    qsizetype count = 0;
    for (const Part& part : mParts)
        for (const QStringList& place : part.names)
            count += place.size();
    QStringList all;
    all.reserve(count);
    // Places outside, parts inside: if the first part has a in place 0 and b in place 1, and the
    // second has c in place 0, the result is a, c, b.
    for (size_t place = 0; place < RemoteRows::kPlaces; ++place)
        for (Part& part : mParts) {
            for (QString& name : part.names[place])
                all.append(std::move(name));
            // Drops the emptied strings, so that a second call adds no blank names.
            part.names[place].clear();
        }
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
        // Nothing is parsed, but the bytes are kept for the second reading in finish.
        part.bytes = piece.bytes;
        return part;
    }
    QStringList refused;
    QList<RemoteEntry> entries = TSUtility::collectServerEntriesOfFolder(*text, mListedFolder, &refused);
    RemotePaths::renameSnapshotEntries(&entries, mFolder, mAccount.accountUser, mAccount.storageUser);
    Part part = arranged(std::move(entries));
    part.refused = refused;
    // Kept for a good piece too, since another one may still turn out not to be UTF-8.
    part.bytes = piece.bytes;
    return part;
}

ListingReplyReader::Part ListingReplyReader::arranged(QList<RemoteEntry> entries) const {
    Part part;
    if (!mForBrowser) {
        part.entries = std::move(entries);
        return part;
    }
    for (const RemoteEntry& entry : entries)
        part.names[size_t(RemoteRows::placeOf(mRowsParent, entry.name))].append(entry.name);
    part.rows.emplace(mRowsParent);
    part.rows->add(entries);
    return part;
}

void ListingReplyReader::startReading(const AccountListingStream::Piece& piece) {
    // The stream may have nothing left over at the end; no task is started for that.
    if (piece.bytes.isEmpty())
        return;
    // A packaged_task can only be moved; sharing it lets the lambda be copied. The piece is
    // captured by value, as the caller's may be gone when the task runs.
    auto reading = std::make_shared<std::packaged_task<Part()>>([this, piece] { return read(piece); });
    // Queued by the calling thread before the task starts, which keeps mReading in the reply's
    // order.
    mReading.push_back(reading->get_future());
    mPool.start([reading] { (*reading)(); });
}
