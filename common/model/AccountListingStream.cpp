#include "AccountListingStream.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {

// Shorter replies ("\n", "Invalid path.", "Invalid account.") hold no entry.
constexpr qsizetype kShortestListing = 20;

} // namespace

QString AccountListingStream::add(QByteArrayView bytes) {
    if (!mUtf8)
        return {};
    mPending.append(bytes);
    // Separators are found from the front as a split finds them: "|||" ends a record at its first
    // two bars.
    qsizetype end = 0;
    for (qsizetype bar = mPending.indexOf("||", mSearchFrom); bar >= 0; bar = mPending.indexOf("||", end))
        end = bar + 2;
    mSearchFrom = std::max<qsizetype>(end, mPending.size() - 1);
    if (end == 0)
        return {};
    QString text = decoded(QByteArrayView(mPending).first(end));
    mPending.remove(0, end);
    mSearchFrom -= end;
    return text;
}

QString AccountListingStream::finish() {
    QString text = decoded(mPending);
    mPending.clear();
    mSearchFrom = 0;
    return text;
}

QString AccountListingStream::decoded(QByteArrayView bytes) {
    if (!mUtf8)
        return {};
    // Only the reply's first character may be a byte order mark that the decoding drops.
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (!mFirstPiece)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    mFirstPiece = false;
    QStringDecoder utf8(QStringDecoder::Utf8, flags);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        mUtf8 = false;
        mHeld.clear();
        return {};
    }
    mLength += text.size();
    if (mLength <= kShortestListing) {
        mHeld += text;
        return {};
    }
    if (!mHeld.isEmpty())
        text.prepend(std::exchange(mHeld, QString()));
    return text;
}
