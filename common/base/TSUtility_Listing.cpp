#include "TSUtility.h"

#include "PathTemplate.h"
#include "PropertyList.h"
#include "RemotePathTable.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>

namespace {

const QString& kDirectory = RemotePathTable::kDirectory;
const QString& kNotDirectory = RemotePathTable::kNotDirectory;
const QString kLogFolderName = QStringLiteral("backup_restore_logs_do_not_delete");
const QString kIndexListSuffix = QStringLiteral(".idxlist");
const QString kNightlyPrefix = QStringLiteral("BackUp_nightly");
const QString kNightlyMark = QStringLiteral("BackUp_nightly.");
const QString kComputerFolderSuffix = QStringLiteral("_MAC");

std::atomic<bool> gShowHiddenFiles{false};

// The last path component as the listings mean it: trailing slashes do not count; empty for a
// name made of slashes only.
QString lastPathComponent(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == '/')
        --end;
    if (end == 0)
        return QString();
    const qsizetype slash = name.lastIndexOf('/', end - 1);
    return name.mid(slash + 1, end - slash - 1);
}

QString fullRemotePath(const QString& parent, const QString& name) {
    return parent == QLatin1String("/") ? "/" + name : parent + "/" + name;
}

// A bracketed field's value: the text behind its first "[" (all of it when there is none).
QString bracketValue(const QString& field) {
    const qsizetype bracket = field.indexOf('[');
    return bracket < 0 ? field : field.mid(bracket + 1);
}

// The parts of a line split at "]" from index first up to, not including, the last part (the
// text behind the final "]"), joined again with "]": a name may hold brackets.
QString bracketedTail(const QStringList& parts, qsizetype first) {
    return bracketValue(parts.mid(first, parts.size() - 1 - first).join(']'));
}

} // namespace

bool TSUtility::isServerIndexFile(const QString& component) {
    return component == QLatin1String("filelist_final.ldb") || component == QLatin1String("filelist.ldb") ||
           component == QLatin1String("Encrypted_Data") || component == kLogFolderName ||
           component.endsWith(kIndexListSuffix);
}

namespace {

QVariantMap remoteRecord(const QString& name, const QString& size, const QString& date) {
    return QVariantMap{{QStringLiteral("filePath"), name},
                       {QStringLiteral("fileSize"), size},
                       {QStringLiteral("fileModificationDate"), date}};
}

QString filePathOf(const QVariant& record) {
    return record.toMap().value(QStringLiteral("filePath")).toString();
}

// Where a listing's records must lie, and the names it refused.
struct FolderCheck {
    QString folder;
    QStringList* refused = nullptr;
};

// The last path component of a view, as lastPathComponent() takes it.
QStringView lastComponentOf(QStringView name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return {};
    const qsizetype slash = name.first(end).lastIndexOf(u'/');
    return name.sliced(slash + 1, end - slash - 1);
}

// parentFolderOf() of a view, without copying it.
QStringView parentFolderView(QStringView name) {
    while (name.endsWith(u'/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'/');
    QStringView parent = slash < 0 ? QStringView() : name.first(slash);
    while (parent.startsWith(u'/'))
        parent = parent.sliced(1);
    return parent;
}

bool isPlainComponent(QStringView component) {
    return !component.isEmpty() && component != u"." && component != u".." && !component.contains(u'/') &&
           !component.contains(QChar(0));
}

// Whether the record names an entry that may become a node and a path: a plain name and, when
// the listed folder is known, a direct child of it. A refused one is never repaired.
bool acceptsName(QStringView name, QStringView component, const FolderCheck* check) {
    const bool plain = isPlainComponent(component);
    if (plain && (!check || parentFolderView(name) == check->folder))
        return true;
    if (check && check->refused)
        check->refused->append(name.toString());
    return false;
}

// Where the first two units equal to unit in a row begin, from the index on; -1 when there are
// none. A listing is searched for "||" and "//" many thousand times, and the search for one
// character is far quicker than the search for a text.
qsizetype indexOfPair(QStringView text, char16_t unit, qsizetype from) {
    for (qsizetype at = text.indexOf(QChar(unit), from); at >= 0; at = text.indexOf(QChar(unit), at + 1))
        if (at + 1 < text.size() && text.at(at + 1) == QChar(unit))
            return at;
    return -1;
}

// The four fields of a record: the text between its first and second "//", split at "|". A
// listing holds many thousands of records, so they are read in place, without splitting.
bool takeRecordFields(QStringView record, std::array<QStringView, 4>* fields) {
    const qsizetype first = indexOfPair(record, u'/', 0);
    if (first < 0)
        return false;
    QStringView piece = record.sliced(first + 2);
    const qsizetype second = indexOfPair(piece, u'/', 0);
    if (second >= 0)
        piece.truncate(second);
    for (qsizetype field = 0; field < 3; ++field) {
        const qsizetype bar = piece.indexOf(u'|');
        if (bar < 0)
            return false;
        (*fields)[size_t(field)] = piece.first(bar);
        piece = piece.sliced(bar + 1);
    }
    if (piece.contains(u'|'))
        return false;
    (*fields)[3] = piece;
    return true;
}

// One record of the account server's listing; false when it does not fit.
bool parseAccountServerRecord(QStringView record, const FolderCheck* check, bool showHidden,
                              RemoteEntry* entry) {
    std::array<QStringView, 4> fields;
    if (!takeRecordFields(record, &fields))
        return false;
    const QStringView name = fields[0];
    const QStringView component = lastComponentOf(name);
    // An empty name, "." or ".." would be learnt as the folder or its parent.
    if (!acceptsName(name, component, check))
        return false;
    if (component.startsWith(u'.') && !showHidden)
        return false;
    entry->name = component.toString();
    if (TSUtility::isServerIndexFile(entry->name))
        return false;
    entry->path.reserve(name.size() + 1);
    entry->path.append(QLatin1Char('/')).append(name);
    entry->size = fields[1].toString();
    entry->date = fields[2].toString();
    entry->folder = fields[3].startsWith(u'4');
    return true;
}

// The records are read first and learnt together, so that the tables, which the window's
// thread asks while it draws, are held only briefly, however long the listing.
QList<RemoteEntry> collectAccountServerRecords(const QString& text, const FolderCheck* check) {
    const bool showHidden = gShowHiddenFiles.load();
    QList<RemoteEntry> entries;
    const QStringView all(text);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = indexOfPair(all, u'|', start);
        if (end < 0)
            end = all.size();
        RemoteEntry entry;
        if (end > start &&
            parseAccountServerRecord(all.sliced(start, end - start), check, showHidden, &entry))
            entries.append(std::move(entry));
        start = end + 2;
    }
    RemotePathTable::shared().learn(entries);
    return entries;
}

// Columns of the fixed-column listing.
constexpr qsizetype kSizeColumn = 10;
constexpr qsizetype kSizeWidth = 13;
constexpr qsizetype kDateColumn = 23;
constexpr qsizetype kDateWidth = 19;
constexpr qsizetype kSeparatorColumn = 42;
constexpr qsizetype kNameColumn = 43;

// An Orka line gives its record a date only when it is longer than this.
constexpr qsizetype kShortestDatedOrkaLine = 23;

// A line naming a snapshot folder, "...\"/BackUp_nightly.3_alice\"...".
bool parseSnapshotFolderLine(const QString& parent, const QString& line, RemotePathTable& table,
                             QVariantMap* entry) {
    const QStringList pieces = line.split('/');
    if (pieces.size() < 2)
        return false;
    const QString name = pieces.at(1).section('"', 0, 0);
    // Only a line whose first "/" leads to the snapshot's name fits; another one (a link
    // target, a date before it) would give a piece of a date as the name.
    if (!name.startsWith(kNightlyMark))
        return false;
    table.setDirectoryState(fullRemotePath(parent, name), kDirectory);
    *entry = remoteRecord(name, QStringLiteral(" "), QStringLiteral(" "));
    return true;
}

// The texts of a permissions-size-date-name line.
struct FixedColumnFields {
    QString name;
    // What the record shows, and what the size table learns.
    QString recordSize;
    QString learntSize;
    QString date;
};

// The line in its columns; false when column 42 is not the blank in front of the name.
bool takeColumns(const QString& line, FixedColumnFields* fields) {
    if (line.size() <= kNameColumn || line.at(kSeparatorColumn) != ' ')
        return false;
    fields->name = line.mid(kNameColumn);
    // Column 10 is the blank in front of the size unless the size takes all 13 columns (1 TB
    // and more); the record then keeps every digit.
    fields->recordSize = line.at(kSizeColumn) == ' ' ? line.mid(kSizeColumn + 1, kSizeWidth - 1)
                                                     : line.mid(kSizeColumn, kSizeWidth);
    fields->learntSize = line.mid(kSizeColumn, kSizeWidth);
    fields->date = line.mid(kDateColumn, kDateWidth);
    return true;
}

// A size wider than its columns (100 GB and more, when the tool pads sizes to 11 places)
// pushes the date and the name to the right; taken by the columns, the name would begin inside
// the time. Such a line is read by its blank-separated fields instead: permissions, size, date,
// time, one blank, the name. False for a line that is not shifted.
bool takeShiftedFields(const QString& line, FixedColumnFields* fields) {
    static const QRegularExpression layout(QStringLiteral("^[d-]\\S{9} +([0-9][0-9,.]*) +(\\S+ \\S+) (.+)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = layout.match(line);
    if (!match.hasMatch() || match.capturedStart(3) == kNameColumn)
        return false;
    fields->recordSize = match.captured(1);
    fields->learntSize = match.captured(1);
    fields->date = match.captured(2);
    fields->name = match.captured(3);
    return true;
}

// A permissions-size-date-name line.
bool parseFixedColumnLine(const QString& parent, const QString& line, RemotePathTable& table,
                          QVariantMap* entry) {
    const bool isFolder = line.startsWith('d');
    if (!isFolder && !line.startsWith('-'))
        return false;
    FixedColumnFields fields;
    if (!takeShiftedFields(line, &fields) && !takeColumns(line, &fields))
        return false;
    if (fields.name.startsWith('.'))
        return false;
    const QString fullPath = fullRemotePath(parent, fields.name);
    if (isFolder)
        table.setDirectoryState(fullPath, kDirectory);
    else
        table.set(fullPath, {kNotDirectory, fields.learntSize});
    *entry = remoteRecord(fields.name, fields.recordSize, fields.date);
    return true;
}

// One line of the Orka listing.
bool parseOrkaLine(const QString& parent, const QString& line, RemotePathTable& table, QVariantMap* entry) {
    const QStringList parts = line.split(']');
    if (parts.size() <= 5)
        return false;
    const QString kind = bracketValue(parts.at(0));
    if (!kind.startsWith('d') && !kind.startsWith('-'))
        return false;
    QString name = bracketedTail(parts, 4);
    const QStringList nameParts = name.split('/');
    if (nameParts.size() > 1)
        name = nameParts.at(1);
    // An empty name would be learnt as the parent itself.
    if (name.isEmpty() || name.startsWith('.') || lastPathComponent(name) == kLogFolderName ||
        name.endsWith(kIndexListSuffix))
        return false;
    QVariantMap record{{"Version", bracketValue(parts.at(2))}, {"filePath", name}};
    const QString fullPath = fullRemotePath(parent, name);
    if (kind.startsWith('d')) {
        table.setDirectoryState(fullPath, kDirectory);
    } else {
        const QString size = bracketValue(parts.at(1));
        table.set(fullPath, {kNotDirectory, size});
        record.insert("fileSize", size);
    }
    if (line.size() > kShortestDatedOrkaLine)
        record.insert("fileModificationDate", bracketValue(parts.at(3)));
    *entry = record;
    return true;
}

void fill(QString* out, const QString& value) {
    if (out)
        *out = value;
}

// The indexes of the non-empty blank-separated tokens of the parts.
QList<qsizetype> tokenIndexes(const QStringList& parts) {
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts.at(i).isEmpty())
            indexes.append(i);
    }
    return indexes;
}

// --- Numbers for people ---

using Wide = unsigned __int128;

constexpr quint64 kKiB = 1024;
constexpr quint64 kMiB = kKiB * 1024;
constexpr quint64 kGiB = kMiB * 1024;

quint64 byteCount(const QVariant& number) {
    return TSUtility::formatedFileSize(number).toULongLong();
}

// The quotient rounded to the nearest (halves up) with at most the given number of decimals,
// written without trailing zeros ("1", "1.5", "1.25"). Exact for every 64-bit count.
QString roundedToNearest(Wide dividend, Wide divisor, int decimals) {
    Wide scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const Wide scaled = dividend * scale;
    Wide quotient = scaled / divisor;
    if (2 * (scaled % divisor) >= divisor)
        ++quotient;
    QString text = QString::number(quint64(quotient / scale));
    QString fraction = QString::number(quint64(quotient % scale)).rightJustified(decimals, '0');
    while (fraction.endsWith('0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += "." + fraction;
    return text;
}

QString twoDigits(int value) {
    return value > 9 ? QString::number(value) : "0" + QString::number(value);
}

} // namespace

void TSUtility::setShowHiddenFiles(bool show) {
    gShowHiddenFiles.store(show);
}

bool TSUtility::showHiddenFiles() {
    return gShowHiddenFiles.load();
}

QVariantList TSUtility::collectServerFilesForUser(const QString& text, const QString& /*user*/) {
    return RemoteEntry::toRecords(collectAccountServerRecords(text, nullptr));
}

QVariantList TSUtility::collectServerFilesOfFolder(const QString& text, const QString& folder,
                                                   QStringList* refused) {
    return RemoteEntry::toRecords(collectServerEntriesOfFolder(text, folder, refused));
}

QList<RemoteEntry> TSUtility::collectServerEntriesOfFolder(const QString& text, const QString& folder,
                                                           QStringList* refused) {
    QString relative = folder;
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    while (relative.endsWith('/'))
        relative.chop(1);
    const FolderCheck check{relative, refused};
    return collectAccountServerRecords(text, &check);
}

QVariantList TSUtility::collectServerFilesInFileIsSnapshotEnabled(const QString& parent, const QString& path,
                                                                  bool /*isSnapshotEnabled*/) {
    const QVariantList lines = PropertyList::read(path).toList();
    RemotePathTable& table = RemotePathTable::shared();
    QVariantList records;
    for (const QVariant& item : lines) {
        if (item.typeId() != QMetaType::QString)
            continue;
        const QString line = item.toString();
        QVariantMap entry;
        const bool parsed = line.contains(QStringLiteral("/") + kNightlyMark)
                                ? parseSnapshotFolderLine(parent, line, table, &entry)
                                : parseFixedColumnLine(parent, line, table, &entry);
        if (parsed)
            records.append(entry);
    }
    return records;
}

QVariantList TSUtility::collectOrkaServerFiles(const QString& parent, const QString& text) {
    RemotePathTable& table = RemotePathTable::shared();
    QVariantList records;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        QVariantMap entry;
        if (parseOrkaLine(parent, line, table, &entry))
            records.append(entry);
    }
    return records;
}

void TSUtility::setDirNode(const QString& permissions, const QString& size, const QString& name,
                           const QString& parent) {
    const bool isFolder =
        permissions.startsWith('d') || permissions.startsWith('D') || permissions.startsWith('0');
    const QString fullPath = fullRemotePath(parent, name);
    const QString& state = isFolder ? kDirectory : kNotDirectory;
    if (size.isNull())
        RemotePathTable::shared().setDirectoryState(fullPath, state);
    else
        RemotePathTable::shared().set(fullPath, {state, size});
}

void TSUtility::setRemoteDirectoryState(const QString& state, const QString& path) {
    if (state.isNull())
        return;
    RemotePathTable::shared().setDirectoryState(path, state);
}

void TSUtility::setRemoteSize(const QString& size, const QString& path) {
    if (size.isNull())
        return;
    RemotePathTable::shared().setSize(path, size);
}

QString TSUtility::remoteFileSize(const QString& path) {
    return RemotePathTable::shared().facts(path).size;
}

bool TSUtility::isRemoteDirectory(const QString& path) {
    return RemotePathTable::shared().facts(path).directoryState == kDirectory;
}

QList<bool> TSUtility::areRemoteDirectories(const QStringList& paths) {
    QList<bool> folders;
    folders.reserve(paths.size());
    const RemotePathTable& table = RemotePathTable::shared();
    for (const QString& path : paths)
        folders.append(table.facts(path).directoryState == kDirectory);
    return folders;
}

QVariantList TSUtility::serverFiles() {
    return QVariantList();
}

void TSUtility::printRemoteDirectoryCheckList() {}

void TSUtility::resetRemoteFileSize() {}

void TSUtility::parsedEntriesForOutputInfoSearch1(const QString& line, QString* fileSize, QString* filePath,
                                                  QString* fileModifiedDate, QString* Version1) {
    const QStringList parts = line.split(']');
    if (parts.size() <= 4)
        return;
    fill(fileModifiedDate, bracketValue(parts.at(0)));
    fill(fileSize, bracketValue(parts.at(1)));
    fill(Version1, bracketValue(parts.at(2)));
    fill(filePath, bracketedTail(parts, 3));
}

void TSUtility::
    parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
        const QString& line, QString* fileSize, QString* filePath, QString* fileModifiedDate,
        QString* Version1, QString* filePermission, QString* /*Version2*/, bool forOrkaUser) {
    const QStringList parts = line.split(']');
    // The path must have at least one part in front of the text behind the last "]".
    const qsizetype pathPart = forOrkaUser ? 5 : 3;
    if (parts.size() <= pathPart + 1)
        return;
    const QString size = bracketValue(parts.at(1));
    const QString path = bracketedTail(parts, pathPart);
    fill(filePermission, bracketValue(parts.at(0)));
    fill(fileSize, size);
    if (forOrkaUser) {
        fill(Version1, bracketValue(parts.at(2)));
        fill(fileModifiedDate, bracketValue(parts.at(3)));
    } else {
        fill(fileModifiedDate, bracketValue(parts.at(2)));
    }
    fill(filePath, path);
    if (!size.isEmpty() && !path.isEmpty())
        setRemoteSize(size, path);
}

void TSUtility::parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDate(const QString& line,
                                                                                 QString* fileSize,
                                                                                 QString* filePath,
                                                                                 QString* fileModifiedDate) {
    const QStringList parts = line.split(' ');
    const QList<qsizetype> tokens = tokenIndexes(parts);
    if (tokens.size() < 5)
        return;
    fill(fileSize, parts.at(tokens.at(1)));
    fill(fileModifiedDate, parts.at(tokens.at(2)));
    fill(filePath, parts.mid(tokens.at(4)).join(' '));
}

void TSUtility::parsedEntriesForInfo(const QString& line, QString* fileSize, QString* filePath) {
    const QStringList parts = line.split(' ');
    const QList<qsizetype> tokens = tokenIndexes(parts);
    if (tokens.size() < 4)
        return;
    fill(fileSize, parts.at(tokens.at(1)));
    fill(filePath, parts.mid(tokens.at(3)).join(' '));
}

QVariantList TSUtility::sortMacFoldersInSnapshots(QVariantList* records) {
    if (!records)
        return QVariantList();
    std::stable_partition(records->begin(), records->end(), [](const QVariant& record) {
        return filePathOf(record).endsWith(kComputerFolderSuffix);
    });
    return *records;
}

void TSUtility::moveSnapshotFoldersToTop(QVariantList* records) {
    if (!records)
        return;
    const auto others = std::stable_partition(records->begin(), records->end(), [](const QVariant& record) {
        return filePathOf(record).startsWith(kNightlyPrefix);
    });
    std::stable_partition(others, records->end(), [](const QVariant& record) {
        return filePathOf(record).endsWith(kComputerFolderSuffix);
    });
}

QString TSUtility::snapshotVersion(const QString& name) {
    if (!name.contains(kNightlyMark))
        return QString("");
    // The mark holds a "_", so there is a second part.
    const QStringList dotParts = name.section('_', 1, 1).split('.');
    return dotParts.size() < 2 ? QString("") : dotParts.at(1);
}

QString TSUtility::formatedFileSizeInBits(const QVariant& number) {
    if (!number.isValid())
        return QStringLiteral("1 bytes");
    Wide value = Wide(byteCount(number)) * 8;
    if (value == 0)
        value = 51200;
    if (value < kKiB)
        return QString::number(quint64(value)) + " bytes";
    if (value < kMiB)
        return roundedToNearest(value, kKiB, 2) + " Kb";
    if (value < kGiB)
        return roundedToNearest(value, kMiB, 2) + " Mb";
    return roundedToNearest(value, kGiB, 2) + " Gb";
}

QString TSUtility::formatedFileSizeAsStringWithDecimalTruncated(const QVariant& number) {
    if (!number.isValid())
        return QStringLiteral("0 bytes");
    const quint64 bytes = byteCount(number);
    if (bytes < kKiB)
        return QString::number(bytes) + " bytes";
    if (bytes < kMiB)
        return roundedToNearest(bytes, kKiB, 1) + " KB";
    const bool wholeThousandsOfMiB = (bytes / kMiB) % 1000 == 0;
    if (bytes < kGiB)
        return roundedToNearest(bytes, wholeThousandsOfMiB ? 1024000 : kMiB, 1) + " MB";
    if (bytes < 1000 * kGiB)
        return roundedToNearest(bytes, wholeThousandsOfMiB ? 1048576000 : kGiB, 1) + " GB";
    return roundedToNearest(bytes, wholeThousandsOfMiB ? 1048576000000 : 1000 * kGiB, 1) + " TB";
}

QString TSUtility::formatedFileSizeForOutlineView(double bytes) {
    if (bytes < kKiB)
        return QString::asprintf("%.0f bytes", bytes);
    if (bytes < kMiB)
        return QString::asprintf("%.2f KB", bytes * (1.0 / kKiB));
    if (bytes < kGiB)
        return QString::asprintf("%.2f MB", bytes * (1.0 / kMiB));
    return QString::asprintf("%.2f GB", bytes * (1.0 / kGiB));
}

QString TSUtility::timeDisplayFormatHour(int hour, int minute, int seconds) {
    return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(seconds);
}
