#include "EngineProgressRecord.h"

#include "FileTransferData.h"
#include "TSSYNCParser.h"

#include <QStringList>

namespace {

// The tool's other lines are shorter than any progress record.
constexpr qsizetype kLongestNonRecordLine = 75;

QString transferLabel(const QString& type) {
    if (type.startsWith(QLatin1String("FULL")) || type.startsWith(QLatin1String("Full Backup")))
        return EngineProgressRecord::kFullBackupLabel;
    if (type.startsWith(QLatin1String("INCREMENTAL")) || type.startsWith(QLatin1String("Incremental Backup")))
        return EngineProgressRecord::kIncrementalBackupLabel;
    if (type.startsWith(QLatin1String("FILE IN SYNC")) || type.startsWith(QLatin1String("Sync File")))
        return EngineProgressRecord::kSyncFileLabel;
    return QString();
}

std::optional<EngineProgressRecord> recordOf(const FileTransferData& data) {
    if (data.File() == QLatin1String("(null)"))
        return std::nullopt;
    EngineProgressRecord record;
    record.label = transferLabel(data.TransferType());
    record.path = data.File().isEmpty() ? QString() : "/" + data.File();
    record.size = data.FileSize().toDouble();
    record.offset = data.OffSet().toDouble();
    record.totalTransfer = data.TotalTransfer().toDouble();
    record.cumulativeSize = data.CumalativeSize().toDouble();
    record.complete = data.Percentage().toDouble() == 100.0;
    record.rate = data.TransferRate();
    return record;
}

} // namespace

void EngineProgressRecord::forEachLine(
    const QString& text, const std::function<void(const std::optional<EngineProgressRecord>&)>& perLine) {
    FileTransferData data;
    for (const QString& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const bool parsed = TSSYNCParser::ParseLineStr(line, data, 0) == 0;
        perLine(parsed && line.size() > kLongestNonRecordLine ? recordOf(data) : std::nullopt);
    }
}
