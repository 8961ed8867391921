#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The account server's folder listing cut into texts of whole records while its reply arrives,
// so that the reading of a large listing goes on beside the transfer instead of after it. Each
// text is read as TSUtility::collectServerFilesOfFolder reads a whole reply; the entries of the
// texts, one after the other, are those of the whole reply decoded as UTF-8. Records end at
// "||", which is never inside a UTF-8 character, so each text is decoded on its own.
//
// The whole reply decides two things the pieces cannot: a reply of 20 characters or fewer holds
// no entry (its text is held back until it is longer), and a reply that is no UTF-8 is read in
// the older single-byte encoding as a whole. The caller then reads the whole reply instead
// (isUtf8() false) and drops what the texts gave.
class AccountListingStream {
public:
    // The text of the records that the next bytes of the reply complete; empty when they complete
    // none.
    QString add(QByteArrayView bytes);
    // The reply has ended: the text of what was left.
    QString finish();

    // False once a piece was no UTF-8.
    bool isUtf8() const { return mUtf8; }

private:
    QString decoded(QByteArrayView bytes);

    QByteArray mPending;
    // Where the search for the next "||" in the pending bytes goes on.
    qsizetype mSearchFrom = 0;
    bool mFirstPiece = true;
    bool mUtf8 = true;
    qsizetype mLength = 0;
    QString mHeld;
};
