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
#include <vector>

// The classic listing's reply, read while it arrives: its entries (as wholeReplyEntries gives
// them for the whole reply) or, for the browser, their rows and their names in the browser's
// order (the places of RemoteRows, and within a place the server's order). A reply that is no
// UTF-8 is read again as a whole once it has ended, from the bytes of its pieces: the request
// keeps none of its own.
//
// The listing job hands a reader to the request, which gives it the reply's bytes on its own
// thread, and takes the results once the request has ended well. A listing of a hundred thousand
// entries arrives faster than one thread reads it, so the request's thread only cuts the bytes
// into pieces of whole records; they are decoded and read on threads of the reader's own, and
// their parts are put together in the reply's order once it has ended.
class ListingReplyReader {
public:
    ListingReplyReader(const RemoteAccount& account, const QString& folder, bool forBrowser);
    ~ListingReplyReader();
    ListingReplyReader(const ListingReplyReader&) = delete;
    ListingReplyReader& operator=(const ListingReplyReader&) = delete;

    // The next bytes of the reply.
    void add(QByteArrayView bytes);
    // The reply has ended.
    void finish();

    // The entries in the server's order; empty for the browser.
    QVariantList entries() const;
    // The entries' names, for the browser in its order; taken once.
    QStringList takeNames();
    // The rows in the outline's order; empty unless for the browser.
    QList<TreeNode::Ptr> takeRows();

    // The entries of a whole reply of the folder, decoded as UTF-8 or else in the older
    // single-byte encoding; refused names are traced.
    static QList<RemoteEntry> wholeReplyEntries(const QByteArray& reply, const RemoteAccount& account,
                                                const QString& folder);

private:
    // What a piece of whole records gives.
    struct Part {
        // For the browser, the names of the entries by place.
        std::array<QStringList, RemoteRows::kPlaces> names;
        // Only when not for the browser, which needs no more than the rows and the names.
        QList<RemoteEntry> entries;
        std::optional<RemoteRows> rows;
        QStringList refused;
        // False when the piece was no UTF-8.
        bool utf8 = true;
        // The piece's bytes: a reply that is no UTF-8 is read again as a whole.
        QByteArray bytes;
    };
    // On a thread of the pool.
    Part read(const AccountListingStream::Piece& piece) const;
    // Entries read and renamed, placed and made rows.
    Part arranged(QList<RemoteEntry> entries) const;
    void startReading(const AccountListingStream::Piece& piece);

    const RemoteAccount mAccount;
    const QString mFolder;
    // The folder as the server names it, under the storage user's snapshot names.
    const QString mListedFolder;
    // The path the rows lie under ("" at the top).
    const QString mRowsParent;
    const bool mForBrowser;
    AccountListingStream mStream;
    QThreadPool mPool;
    // The pieces being read, in the reply's order; the parts they gave once the reply has ended.
    std::deque<std::future<Part>> mReading;
    std::vector<Part> mParts;
};
