#include "EngineProgressRecord.h"

#include "TSSYNCParser.h"

#include <array>

namespace {

// The tool's other lines are shorter than any progress record.
constexpr qsizetype kLongestNonRecordLine = 75;

// The columns of the progress form, in the order the tool prints them.
enum RecordColumn {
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

using Direction = EngineProgressRecord::Direction;

// The tool's short type, or its long one for the run's direction: a long type of the other
// direction names no transfer of this run.
QString transferLabel(QStringView type, Direction direction) {
    const bool backup = direction == Direction::Backup;
    if (type.startsWith(QLatin1String("FULL")) ||
        type.startsWith(backup ? QLatin1String("Full Backup") : QLatin1String("Full Restore")))
        return backup ? EngineProgressRecord::kFullBackupLabel : EngineProgressRecord::kFullRestoreLabel;
    if (type.startsWith(QLatin1String("INCREMENTAL")) ||
        type.startsWith(backup ? QLatin1String("Incremental Backup") : QLatin1String("Incremental Restore")))
        return backup ? EngineProgressRecord::kIncrementalBackupLabel
                      : EngineProgressRecord::kIncrementalRestoreLabel;
    if (type.startsWith(QLatin1String("FILE IN SYNC")) || type.startsWith(QLatin1String("Sync File")))
        return EngineProgressRecord::kSyncFileLabel;
    return QString();
}

// Fills the record from the line's texts; false for a record of the file "(null)".
bool fillRecord(const RecordTexts& texts, Direction direction, EngineProgressRecord& record) {
    if (texts.file == QLatin1String("(null)"))
        return false;
    record.label = transferLabel(texts.type, direction);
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

// The attribute of each field a record is made of.
struct AttributeField {
    QLatin1StringView name;
    QStringView RecordTexts::*field;
};

constexpr std::array<AttributeField, 8> kAttributeFields{{
    {QLatin1StringView("offset"), &RecordTexts::offset},
    {QLatin1StringView("size"), &RecordTexts::size},
    {QLatin1StringView("tottrf_sz"), &RecordTexts::totalTransfer},
    {QLatin1StringView("cum_size"), &RecordTexts::cumulativeSize},
    {QLatin1StringView("per"), &RecordTexts::percentage},
    {QLatin1StringView("rate_trf"), &RecordTexts::rate},
    {QLatin1StringView("trf_type"), &RecordTexts::type},
    {QLatin1StringView("fname"), &RecordTexts::file},
}};

// The attribute form: values are taken from the line as they stand, the last of a name counting;
// only those with an entity are decoded, each field into a text of its own.
bool readAttributeRecord(QStringView line, Direction direction, EngineProgressRecord& record) {
    RecordTexts texts;
    std::array<QString, kAttributeFields.size()> decoded;
    TSSYNCParser::ForEachAttribute(line, [&](QStringView key, QStringView value) {
        for (size_t index = 0; index < kAttributeFields.size(); ++index) {
            if (key != kAttributeFields[index].name)
                continue;
            QStringView& field = texts.*kAttributeFields[index].field;
            if (value.contains(u'&')) {
                decoded[index] = TSSYNCParser_Private::stringByDecodingXMLEntities(value.toString());
                field = decoded[index];
            } else {
                field = value;
            }
            return;
        }
    });
    return fillRecord(texts, direction, record);
}

// Either form is read straight from the line, as the parser reads it with the progress columns.
bool readRecord(QStringView line, Direction direction, EngineProgressRecord& record) {
    if (line.front() == u'<')
        return readAttributeRecord(line, direction, record);
    if (line.front() != u'[')
        return false;
    std::array<QStringView, kColumns> columns;
    return TSSYNCParser::SplitColumns(line, kColumns, columns.data()) &&
           fillRecord({columns[Offset], columns[Size], columns[TotalTransfer], columns[CumulativeSize],
                       columns[Percentage], columns[Rate], columns[Type], columns[File]},
                      direction, record);
}

} // namespace

void EngineProgressRecord::forEachLine(
    const QString& text, Direction direction,
    const std::function<void(const std::optional<EngineProgressRecord>&)>& perLine) {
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
        perLine(line.size() > kLongestNonRecordLine && readRecord(line, direction, *record) ? record : none);
    }
}
