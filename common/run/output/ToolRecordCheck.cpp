/*
 * Judges a finished-file record by a fixed chain of tests in which the first failure gives the
 * verdict, so a record both unlisted and negative in size comes out as NotListed. reason() turns
 * that verdict into log text.
 */
#include "ToolRecordCheck.h"

#include "EngineProgressRecord.h"

ToolRecordCheck::Verdict ToolRecordCheck::check(const EngineProgressRecord& record, const Facts& facts) {
    if (!facts.listed)
        return Verdict::NotListed;
    if (record.size < 0)
        return Verdict::NegativeSize;
    // With no regular file on the computer, the record's own size sets the bound.
    if (record.offset > mostBytesOnWire(facts.fileSize.value_or(record.size)))
        return Verdict::OffsetBeyondSize;
    if (facts.namedInError)
        return Verdict::AfterError;
    return Verdict::Believed;
}

double ToolRecordCheck::mostBytesOnWire(double size) {
    // A 6400-byte file may count 6400 + 100 + 4096 = 10596 bytes, an empty one 4096.
    return size + size / 64.0 + 4096.0;
}

QString ToolRecordCheck::reason(Verdict verdict) {
    switch (verdict) {
    case Verdict::Believed:
        return QString();
    case Verdict::NotListed:
        return QStringLiteral("the transfer tool reported a file it was not given");
    case Verdict::NegativeSize:
        return QStringLiteral("the transfer tool reported a size below zero");
    case Verdict::OffsetBeyondSize:
        return QStringLiteral("the transfer tool reported more bytes sent than the file holds");
    case Verdict::AfterError:
        return QStringLiteral("the transfer tool reported the file sent after its own error for it");
    }
    return QString();
}
