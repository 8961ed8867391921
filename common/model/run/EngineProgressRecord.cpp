#include "EngineProgressRecord.h"

#include "FileTransferData.h"
#include "TSSYNCParser.h"

#include <array>

namespace {

// The tool's other lines are shorter than any progress record.
constexpr qsizetype kLongestNonRecordLine = 75;

// The columns of the progress form, in the order the tool prints them.
enum Column {
    Offset,
    Size,
    TotalTransfer,
    TotalSize,
    CumulativeSize,
    Percentage,
    Rate,
    RemainingTime,
    Type,
    File
};
constexpr qsizetype kColumns = File + 1;

// The fields a record is made of, as the line holds them.
struct RecordTexts {
    QStringView offset;
    QStringView size;
    QStringView totalTransfer;
    QStringView cumulativeSize;
    QStringView percentage;
    QStringView rate;
    QStringView type;
    QStringView file;
};

QString transferLabel(QStringView type) {
    if (type.startsWith(QLatin1String("FULL")) || type.startsWith(QLatin1String("Full Backup")))
        return EngineProgressRecord::kFullBackupLabel;
    if (type.startsWith(QLatin1String("INCREMENTAL")) || type.startsWith(QLatin1String("Incremental Backup")))
        return EngineProgressRecord::kIncrementalBackupLabel;
    if (type.startsWith(QLatin1String("FILE IN SYNC")) || type.startsWith(QLatin1String("Sync File")))
        return EngineProgressRecord::kSyncFileLabel;
    return QString();
}

// Fills the record from the line's texts; false for a record of the file "(null)".
bool fillRecord(const RecordTexts& texts, EngineProgressRecord& record) {
    if (texts.file == QLatin1String("(null)"))
        return false;
    record.label = transferLabel(texts.type);
    if (texts.file.isEmpty())
        record.path = QString();
    else
        TSSYNCParser::CopyValue(texts.file, record.path, u"/");
    record.size = TSSYNCParser::NumberOf(texts.size);
    record.offset = TSSYNCParser::NumberOf(texts.offset);
    record.totalTransfer = TSSYNCParser::NumberOf(texts.totalTransfer);
    record.cumulativeSize = TSSYNCParser::NumberOf(texts.cumulativeSize);
    record.complete = TSSYNCParser::NumberOf(texts.percentage) == 100.0;
    TSSYNCParser::CopyValue(texts.rate, record.rate);
    return true;
}

// The column form is read straight from the line; the attribute form, whose values may hold
// entities, through the parser's record.
bool readRecord(QStringView line, FileTransferData& data, EngineProgressRecord& record) {
    if (line.front() == u'[') {
        std::array<QStringView, kColumns> columns;
        return TSSYNCParser::SplitColumns(line, kColumns, columns.data()) &&
               fillRecord({columns[Offset], columns[Size], columns[TotalTransfer], columns[CumulativeSize],
                           columns[Percentage], columns[Rate], columns[Type], columns[File]},
                          record);
    }
    if (line.front() != u'<' || TSSYNCParser::ParseLineStr(line.toString(), data, 0) != 0)
        return false;
    const QString offset = data.OffSet();
    const QString size = data.FileSize();
    const QString totalTransfer = data.TotalTransfer();
    const QString cumulativeSize = data.CumalativeSize();
    const QString percentage = data.Percentage();
    const QString rate = data.TransferRate();
    const QString type = data.TransferType();
    const QString file = data.File();
    return fillRecord({offset, size, totalTransfer, cumulativeSize, percentage, rate, type, file}, record);
}

} // namespace

void EngineProgressRecord::forEachLine(
    const QString& text, const std::function<void(const std::optional<EngineProgressRecord>&)>& perLine) {
    FileTransferData data;
    // One record refilled line after line keeps the memory of its texts.
    std::optional<EngineProgressRecord> record{std::in_place};
    const std::optional<EngineProgressRecord> none;
    const QStringView rest(text);
    qsizetype start = 0;
    while (start < rest.size()) {
        qsizetype end = rest.indexOf(u'\n', start);
        if (end < 0)
            end = rest.size();
        const QStringView line = rest.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        perLine(line.size() > kLongestNonRecordLine && readRecord(line, data, *record) ? record : none);
    }
}
