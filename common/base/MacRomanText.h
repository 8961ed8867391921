#pragma once

#include <QByteArray>
#include <QString>

// Text from servers that still answer in the older single-byte encoding of the other platform.
// Qt has no codec for it, so its upper half is a table here; its lower half is ASCII.
class MacRomanText {
public:
    // Every byte is a character, so this never fails.
    static QString decode(const QByteArray& bytes);
    // The bytes as UTF-8 when they are valid UTF-8, else as the single-byte encoding: a server
    // reply is read this way before it is parsed. (Since that decoding takes any byte, the plain
    // ASCII reading that would come last is never needed.)
    static QString decodeReply(const QByteArray& bytes);
};
