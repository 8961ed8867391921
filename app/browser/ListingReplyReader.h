#pragma once

#include "AccountListingStream.h"
#include "RemoteAccount.h"
#include "RemoteRows.h"

#include <QByteArray>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

#include <array>
#include <deque>
#include <future>
#include <optional>

// The classic listing's reply, read while it arrives: its entries (as
// RemoteListingJob::entriesOfReply gives them for the whole reply) and, for the browser, their
// rows, with the entries in the browser's order (the places of RemoteRows, and within a place
// the server's order). A reply that is no UTF-8 is read again as a whole once it has ended.
//
// The listing job hands a reader to the request, which gives it the reply's bytes on its own
// thread, and takes the results once the request has ended well. A listing of a hundred thousand
// entries arrives faster than one thread reads it, so the texts of whole records that the bytes
// complete are read on threads of the reader's own, and taken back in the reply's order.
class ListingReplyReader {
public:
    ListingReplyReader(const RemoteAccount& account, const QString& folder, bool forBrowser);
    ~ListingReplyReader();
    ListingReplyReader(const ListingReplyReader&) = delete;
    ListingReplyReader& operator=(const ListingReplyReader&) = delete;

    // The next bytes of the reply.
    void add(QByteArrayView bytes);
    // The reply has ended, with these bytes in all.
    void finish(const QByteArray& reply);

    QVariantList entries() const;
    // The rows in the outline's order; empty unless for the browser.
    QList<TreeNode::Ptr> takeRows();

private:
    // What a text of whole records gives.
    struct Part {
        std::array<QVariantList, RemoteRows::kPlaces> entries;
        std::optional<RemoteRows> rows;
        QStringList refused;
    };
    // On a thread of the pool.
    Part read(const QString& text) const;
    // Entries read and renamed, placed and made rows.
    Part arranged(const QVariantList& entries) const;
    void startReading(const QString& text);
    void startReadingPart(const QString& text);
    // The parts read, in order, up to the first still being read (all of them when waiting).
    void takeParts(bool wait);
    void keep(Part part);

    const RemoteAccount mAccount;
    const QString mFolder;
    // The folder as the server names it, under the storage user's snapshot names.
    const QString mListedFolder;
    // The path the rows lie under ("" at the top).
    const QString mRowsParent;
    const bool mForBrowser;
    AccountListingStream mStream;
    QThreadPool mPool;
    std::deque<std::future<Part>> mReading;
    std::array<QVariantList, RemoteRows::kPlaces> mEntries;
    std::optional<RemoteRows> mRows;
    QStringList mRefused;
};
