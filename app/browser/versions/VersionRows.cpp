/*
 * Turns the tool's text output into table rows, one line at a time, and builds the stored name of
 * a version. A line becomes a row only if the parser accepts it and versionNumber() can read its
 * version.
 */
#include "VersionRows.h"

#include "TSLogger.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"
#include "VersionData.h"

#include <algorithm>
#include <cmath>

const QString VersionRows::kNoVersions =
    QStringLiteral("There are no versions available for the selected file.");

namespace {

constexpr int kVersionOption = 3;
constexpr int kVersionDigits = 3;
constexpr int kShownLine = 200;

// A whole number of digits only, so that "7abc" or "-1" never names a stored version.
std::optional<qint64> versionNumber(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool numeric = false;
    // Digits alone can still overflow: 9223372036854775808 is one past the largest qint64, so the
    // conversion fails and no number is returned.
    const qint64 number = text.toLongLong(&numeric);
    return numeric ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

QList<NVVersion> VersionRows::rowsOfOutput(const QString& output) {
    QList<NVVersion> rows;
    VersionData record;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        // One record serves all the lines, so it is emptied first; otherwise a line could inherit
        // fields from the one before.
        record.ClearData();
        const std::optional<qint64> number = TSSYNCParser::ParseLineStr(line, record, kVersionOption) == 0
                                                 ? versionNumber(record.version())
                                                 : std::nullopt;
        if (!number) {
            // The traced line is cut to 200 characters, and carriage returns and null characters
            // are written out as visible escapes.
            TSLogger::logInteractiveTrace(
                "Version line skipped: " +
                line.left(kShownLine).replace('\r', "\\r").replace(QChar(0), "\\0"));
            continue;
        }
        NVVersion row;
        row.setLMD(record.LMD());
        row.SetSizeinBytes(record.SizeinBytes());
        // Only the shown text is rounded down and kept from going below zero, 1536.7 counting as
        // 1536; the row's byte size stays as parsed.
        row.setSize(
            TSUtility::formatedFileSizeForOutlineView(std::max(0.0, std::floor(record.SizeinBytes()))));
        row.setVersion(record.version());
        row.setVersionID(number);
        rows.append(row);
    }
    return rows;
}

QString VersionRows::versionName(const QString& path, qint64 version) {
    return path + QStringLiteral("_TSVER") + QString::number(version).rightJustified(kVersionDigits, '0');
}
