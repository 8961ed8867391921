#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The account server's folder listing cut into pieces of whole records while its reply arrives,
// so that the reading of a large listing goes on beside the transfer instead of after it. Each
// piece's text is read as TSUtility::collectServerFilesOfFolder reads a whole reply; the entries
// of the pieces, one after the other, are those of the whole reply decoded as UTF-8. Records end
// at "||", which is never inside a UTF-8 character, so each piece is decoded on its own, on any
// thread: the thread that receives the reply only cuts it.
//
// The whole reply decides two things the pieces cannot: a reply of 20 characters or fewer holds
// no entry (no piece is given before the reply is surely longer), and a reply that is no UTF-8
// is read in the older single-byte encoding as a whole. When a piece's text is missing, the
// caller reads the whole reply instead and drops what the other pieces gave.
class AccountListingStream {
public:
    struct Piece {
        QByteArray bytes;
        // The reply's first piece, the only one whose leading byte order mark the decoding drops.
        bool first = false;
        // The whole reply in one piece: its text is empty when it is too short for an entry.
        bool whole = false;
    };

    // Pieces are at least this many bytes long, but for the reply's last.
    explicit AccountListingStream(qsizetype leastPiece = 64 * 1024);

    // The pieces of the records that the next bytes of the reply complete, in order.
    QList<Piece> add(QByteArrayView bytes);
    // The reply has ended: the piece of what was left, empty when nothing was.
    Piece finish();

    // The piece's text; none when the piece is no UTF-8.
    static std::optional<QString> text(const Piece& piece);

private:
    Piece piece(qsizetype end);

    const qsizetype mLeastPiece;
    QByteArray mPending;
    // Where the pending bytes not yet given in a piece begin.
    qsizetype mStart = 0;
    // Whether the search has passed a byte of those, far enough for a piece, that is not a bar,
    // and where the search for it or for the next "||" after it goes on.
    bool mPastPlainByte = false;
    qsizetype mSearchFrom = 0;
    qsizetype mSeen = 0;
    bool mGiven = false;
};
