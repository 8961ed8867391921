#include "EngineProgressRecord.h"

#include "FileTransferData.h"
#include "TSSYNCParser.h"

#include <algorithm>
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

std::optional<EngineProgressRecord> recordOf(const RecordTexts& texts) {
    if (texts.file == QLatin1String("(null)"))
        return std::nullopt;
    EngineProgressRecord record;
    record.label = transferLabel(texts.type);
    if (!texts.file.isEmpty()) {
        record.path = QString(texts.file.size() + 1, Qt::Uninitialized);
        record.path[0] = u'/';
        std::copy(texts.file.begin(), texts.file.end(), record.path.begin() + 1);
    }
    record.size = TSSYNCParser::NumberOf(texts.size);
    record.offset = TSSYNCParser::NumberOf(texts.offset);
    record.totalTransfer = TSSYNCParser::NumberOf(texts.totalTransfer);
    record.cumulativeSize = TSSYNCParser::NumberOf(texts.cumulativeSize);
    record.complete = TSSYNCParser::NumberOf(texts.percentage) == 100.0;
    record.rate = texts.rate.toString();
    return record;
}

// The column form is read straight from the line; the attribute form, whose values may hold
// entities, through the parser's record.
std::optional<EngineProgressRecord> recordOfLine(QStringView line, FileTransferData& data) {
    if (line.front() == u'[') {
        std::array<QStringView, kColumns> columns;
        if (!TSSYNCParser::SplitColumns(line, kColumns, columns.data()))
            return std::nullopt;
        return recordOf({columns[Offset], columns[Size], columns[TotalTransfer], columns[CumulativeSize],
                         columns[Percentage], columns[Rate], columns[Type], columns[File]});
    }
    if (line.front() != u'<' || TSSYNCParser::ParseLineStr(line.toString(), data, 0) != 0)
        return std::nullopt;
    const QString offset = data.OffSet();
    const QString size = data.FileSize();
    const QString totalTransfer = data.TotalTransfer();
    const QString cumulativeSize = data.CumalativeSize();
    const QString percentage = data.Percentage();
    const QString rate = data.TransferRate();
    const QString type = data.TransferType();
    const QString file = data.File();
    return recordOf({offset, size, totalTransfer, cumulativeSize, percentage, rate, type, file});
}

} // namespace

void EngineProgressRecord::forEachLine(
    const QString& text, const std::function<void(const std::optional<EngineProgressRecord>&)>& perLine) {
    FileTransferData data;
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
        perLine(line.size() > kLongestNonRecordLine ? recordOfLine(line, data) : std::nullopt);
    }
}
