#include "AccountListingStream.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// Shorter replies ("\n", "Invalid path.", "Invalid account.") hold no entry.
constexpr qsizetype kShortestListing = 20;
// A UTF-8 character takes at most four bytes: a reply of more bytes than this is surely longer
// than the shortest listing.
constexpr qsizetype kSurelyLongerBytes = 4 * (kShortestListing + 1);

} // namespace

AccountListingStream::AccountListingStream(qsizetype leastPiece)
    : mLeastPiece(std::max<qsizetype>(1, leastPiece)) {}

QList<AccountListingStream::Piece> AccountListingStream::add(QByteArrayView bytes) {
    mPending.append(bytes);
    mSeen += bytes.size();
    QList<Piece> pieces;
    while (mSeen >= kSurelyLongerBytes) {
        // Separators are found from the front as a split finds them ("|||" ends a record at its
        // first two bars), but a byte other than a bar is never inside one: the first "||" after
        // such a byte ends a record. So the search need not visit every record of a piece.
        if (!mPastPlainByte) {
            qsizetype at = std::max(mStart + mLeastPiece - 1, mSearchFrom);
            while (at < mPending.size() && mPending.at(at) == '|')
                ++at;
            mSearchFrom = at;
            if (at >= mPending.size())
                break;
            mPastPlainByte = true;
            mSearchFrom = at + 1;
        }
        const qsizetype bar = mPending.indexOf("||", mSearchFrom);
        if (bar < 0) {
            mSearchFrom = std::max(mSearchFrom, mPending.size() - 1);
            break;
        }
        pieces.append(piece(bar + 2));
    }
    // The bytes given away go at once, not piece by piece: a large arrival would be moved once
    // for each of its pieces.
    mPending.remove(0, mStart);
    mSearchFrom -= mStart;
    mStart = 0;
    return pieces;
}

AccountListingStream::Piece AccountListingStream::finish() {
    Piece last = piece(mPending.size());
    last.whole = last.first;
    mPending.clear();
    mStart = 0;
    mSearchFrom = 0;
    return last;
}

AccountListingStream::Piece AccountListingStream::piece(qsizetype end) {
    Piece cut{mPending.sliced(mStart, end - mStart), !mGiven, false};
    mStart = end;
    mPastPlainByte = false;
    mSearchFrom = end;
    mGiven = true;
    return cut;
}

std::optional<QString> AccountListingStream::text(const Piece& piece) {
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (!piece.first)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder utf8(QStringDecoder::Utf8, flags);
    QString text = utf8.decode(piece.bytes);
    if (utf8.hasError())
        return std::nullopt;
    if (piece.whole && text.size() <= kShortestListing)
        return QString();
    return text;
}
