/*
 * Converts listing entries to and from their dictionary form. Both directions use the same key
 * constants, so the four texts survive a round trip, while folder and path do not.
 */
#include "RemoteEntry.h"

namespace {

const QString kFilePath = QStringLiteral("filePath");
const QString kFileSize = QStringLiteral("fileSize");
const QString kModificationDate = QStringLiteral("fileModificationDate");
const QString kVersion = QStringLiteral("Version");

} // namespace

QVariantMap RemoteEntry::toRecord() const {
    QVariantMap record{{kFilePath, name}, {kFileSize, size}, {kModificationDate, date}};
    // Tests for null, not empty: an empty but non-null version still gets its key.
    if (!version.isNull())
        record.insert(kVersion, version);
    return record;
}

QVariantList RemoteEntry::toRecords(const QList<RemoteEntry>& entries) {
    QVariantList records;
    records.reserve(entries.size());
    for (const RemoteEntry& entry : entries)
        records.append(entry.toRecord());
    return records;
}

RemoteEntry RemoteEntry::fromRecord(const QVariantMap& record) {
    RemoteEntry entry;
    entry.name = record.value(kFilePath).toString();
    entry.size = record.value(kFileSize).toString();
    entry.date = record.value(kModificationDate).toString();
    // A missing key reads back as a null string.
    entry.version = record.value(kVersion).toString();
    return entry;
}
