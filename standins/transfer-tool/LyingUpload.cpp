/*
 * Writes progress records with false figures, as attributes for orka and as bracketed columns
 * otherwise, and moves no data. run() checks the lie, then walks the list once. recordLine()
 * changes size and offset to suit the lie before it lays out the fields, and errorLine() supplies
 * the line that "recordAfterError" puts ahead of each record.
 */
#include "LyingUpload.h"

#include "ProgressRecord.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace {

const QString kNegativeSize = QStringLiteral("negativeSize");
const QString kOffsetBeyondSize = QStringLiteral("offsetBeyondSize");
const QString kRecordAfterError = QStringLiteral("recordAfterError");
// Kept as text because a qint64 ends at about 9.2 * 10^18.
const QString kHugeOffset = QStringLiteral("100000000000000000000000");

} // namespace

int LyingUpload::run() {
    if (mLie != kNegativeSize && mLie != kOffsetBeyondSize && mLie != kRecordAfterError) {
        mOutput.error("unknown lie: " + mLie);
        return 1;
    }
    for (const FileList::Entry& entry : mList.entries()) {
        // Missing paths, folders and links get no record, since isRegularFile is set only where
        // lstat() found a regular file.
        if (!entry.isRegularFile || entry.escapes)
            continue;
        if (mLie == kRecordAfterError)
            mOutput.errorOutputLine(errorLine(entry));
        mOutput.record(recordLine(entry));
    }
    return 0;
}

// The figures are written as the lie needs them: the record's own form cannot hold a size below
// zero or an offset above 2^63.
QString LyingUpload::recordLine(const FileList::Entry& entry) const {
    QString size = QString::number(entry.size);
    QString offset = size;
    if (mLie == kNegativeSize) {
        size = QStringLiteral("-5");
        offset = QStringLiteral("0");
    } else if (mLie == kOffsetBeyondSize) {
        offset = kHugeOffset;
    } else {
        size = offset = QStringLiteral("10");
    }
    // The totals keep the real size under each lie: with "negativeSize", a file of 700 bytes gives
    // offset 0, size -5 and tot_sz 700.
    const QString whole = QString::number(entry.size);
    // The order matters: the column form has no keys, and the first kByteColumns fields are the
    // ones padded with zeros.
    const QList<std::pair<const char*, QString>> fields{{"offset", offset},
                                                        {"size", size},
                                                        {"tottrf_sz", whole},
                                                        {"tot_sz", whole},
                                                        {"cum_size", QStringLiteral("0")},
                                                        {"per", QStringLiteral("100")},
                                                        {"rate_trf", ProgressRecord::rateText(1048576)},
                                                        {"remain_time", ProgressRecord::durationText(0)},
                                                        {"trf_type", QStringLiteral("FULL")},
                                                        {"fname", entry.relative}};
    // The column form writes its five byte counts with 19 digits, as the tool's own records do.
    constexpr qsizetype kByteColumns = 5;
    QStringList parts;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const auto& [key, value] = fields.at(i);
        // "-5" stays unpadded, as the zeros would land in front of its minus sign. The huge offset
        // is longer than 19 digits and passes whole, because rightJustified() does not cut by
        // default.
        if (mVariant.isOrka())
            parts << QString::fromLatin1(key) + "=\"" + ProgressRecord::attributeValue(value) + "\"";
        else
            parts << (i < kByteColumns && !value.startsWith('-') ? value.rightJustified(19, '0') : value);
    }
    return mVariant.isOrka() ? "<progress " + parts.join(' ') + "/>" : "[" + parts.join("][") + "]";
}

// The error names the file by its local path while the record uses the relative one, so whoever
// pairs the two must map between them.
QString LyingUpload::errorLine(const FileList::Entry& entry) const {
    if (mVariant.isOrka())
        return "IOERROR [" + entry.localPath + "], : Permission denied";
    return "SFERROR: \"" + entry.localPath + "\",\"Permission denied\"";
}
