/*
 * Writes, reads and removes the record of a run under way. The session file's key marks a usable
 * record: begin writes it along with the other values, and read returns nothing without it.
 */
#include "UnfinishedRun.h"

#include "FileSizeLimit.h"
#include "PropertyList.h"

#include <QFile>
#include <QVariantMap>

namespace {

const QString kSessionFile = QStringLiteral("SessionFile");
const QString kNorvaneUser = QStringLiteral("NorvaneUser");
const QString kStartTime = QStringLiteral("StartTime");

// Three short values; anything larger is damaged and is not read.
constexpr qint64 kLargestFile = 64 * 1024;

} // namespace

UnfinishedRun::UnfinishedRun(const QString& path) : mPath(path) {}

// The start time is stored in UTC, so a change of time zone before the next start does not shift
// it.
bool UnfinishedRun::begin(const Details& details) const {
    return PropertyList::write(mPath, QVariantMap{{kSessionFile, details.sessionFile},
                                                  {kNorvaneUser, details.norvaneUser},
                                                  {kStartTime, details.startTime.toUTC()}});
}

void UnfinishedRun::end() const {
    QFile::remove(mPath);
}

std::optional<UnfinishedRun::Details> UnfinishedRun::read() const {
    if (!FileSizeLimit::allows(mPath, kLargestFile))
        return std::nullopt;
    const QVariantMap values = PropertyList::read(mPath).toMap();
    if (!values.contains(kSessionFile))
        return std::nullopt;
    // A missing user or start time does not reject the record: they come back as an empty string
    // and an invalid date.
    return Details{values.value(kSessionFile).toString(), values.value(kNorvaneUser).toString(),
                   values.value(kStartTime).toDateTime()};
}
