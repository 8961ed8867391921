/*
 * Reads a folder of session logs into a table model, latest first, and opens or deletes the logs
 * of given rows. Each directory entry goes as raw bytes through recordForName(), which turns it
 * into a record or rejects it, and the accepted ones are sorted before they replace the model's
 * records. Row numbers hold only until the next reload or removal, so both operations finish their
 * loop over the rows before they change the list. What cannot be opened or has vanished is
 * reported by signals.
 */
#include "SessionLogList.h"

#include "DateFormat.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <utility>
#include <vector>

#include <dirent.h>

namespace {

// The formats for parsing begin with a blank because recordForName() leaves the separating blank
// on the date part.
const char* const fullStartFormat = " %m-%d-%Y-%H-%M-%S";
const char* const shortStartFormat = " %m-%d-%Y-%H-%M";
const char* const shownStartFormat = "%b %d, %Y %I:%M:%S %p";

// The name as text; none when its bytes are not UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    // Names of plain ASCII bytes are valid UTF-8 as they are and skip the decoder.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end of the name count as an error, where a
    // stateful decoder would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The start in the zone, or as a local date-time on a machine whose zone has no name Qt knows.
QDateTime parseStart(const QString& start, const char* format, const QTimeZone& zone) {
    return zone.isValid() ? DateFormat::parse(start, format, zone) : DateFormat::parse(start, format);
}

// A name as it can stand in one trace line.
QString printable(const QByteArray& name) {
    // Bytes that are not UTF-8 come out as replacement characters, and a line feed is written as a
    // backslash and an n, so the entry stays on one line.
    return QString::fromUtf8(name).replace('\n', QLatin1String("\\n"));
}

// Owns a directory stream and closes it on every way out of the reading function. Copying is
// disabled because two owners would close the same stream twice. Call next() only when isOpen() is
// true, since readdir() must not be given a null stream.
class FolderStream {
public:
    explicit FolderStream(const QString& folder)
        : mStream(::opendir(QFile::encodeName(folder).constData())) {}
    ~FolderStream() {
        if (mStream != nullptr)
            ::closedir(mStream);
    }
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;

    bool isOpen() const { return mStream != nullptr; }
    // The next name, none at the end of the folder.
    std::optional<QByteArray> next() {
        while (const dirent* entry = ::readdir(mStream)) {
            // The name is copied at once because a later readdir() may overwrite the entry. It
            // stays in bytes so that recordForName() can still tell whether it is UTF-8.
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                return name;
        }
        return std::nullopt;
    }

private:
    DIR* mStream;
};

} // namespace

// Does not read the folder: the list is empty until reloadSessionLogs() is called.
SessionLogList::SessionLogList(const QString& folder, QObject* parent)
    : QAbstractTableModel(parent), mFolder(folder),
      mOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

void SessionLogList::setOpener(Opener opener) {
    mOpener = std::move(opener);
}

// Splits the name at its first blank. "Backup 03-05-2024-14-07-09" gives the description "Backup"
// and the date part " 03-05-2024-14-07-09", blank included. Hidden names are refused first and
// without a trace line.
std::optional<SessionLogRecord> SessionLogList::recordForName(const QString& folder, const QByteArray& name,
                                                              const QTimeZone& zone) {
    if (name.startsWith('.'))
        return std::nullopt;
    const std::optional<QString> decoded = utf8Text(name);
    if (!decoded || name.contains('\n')) {
        TraceSink::trace("Session log left out of the list, its name holds a line feed or is not UTF-8: " +
                         printable(name));
        return std::nullopt;
    }
    const QString& text = *decoded;
    const qsizetype blank = text.indexOf(' ');
    if (blank < 0)
        return std::nullopt;
    const QString start = text.mid(blank);
    // The form with seconds is tried first, and the shorter one only when that fails.
    QDateTime startTime = parseStart(start, fullStartFormat, zone);
    if (!startTime.isValid())
        startTime = parseStart(start, shortStartFormat, zone);
    if (!startTime.isValid())
        return std::nullopt;
    return SessionLogRecord{folder + "/" + text, text.left(blank), startTime};
}

// The starts are compared as numbers taken once per record, and the records moved once: comparing
// date-times checks both on every comparison, which over a folder of many logs costs more than
// reading it.
void SessionLogList::sortByDate(QList<SessionLogRecord>& records) {
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(records.size()));
    for (qsizetype index = 0; index < records.size(); ++index)
        order.emplace_back(-records.at(index).startTime.toMSecsSinceEpoch(), index);
    std::sort(order.begin(), order.end());
    QList<SessionLogRecord> sorted;
    sorted.reserve(records.size());
    for (const auto& [start, index] : order)
        sorted.append(std::move(records[index]));
    records = std::move(sorted);
}

QList<SessionLogRecord> SessionLogList::readFolder() const {
    QList<SessionLogRecord> records;
    FolderStream folder(mFolder);
    if (!folder.isOpen()) {
        TraceSink::trace("Session-log folder not readable: " + mFolder);
        return records;
    }
    // One zone for the whole folder: looking it up again per name would read the system's
    // zone settings as often as there are logs.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    while (const std::optional<QByteArray> name = folder.next()) {
        if (std::optional<SessionLogRecord> record = recordForName(mFolder, *name, zone))
            records.append(std::move(*record));
    }
    sortByDate(records);
    return records;
}

// The folder is read before the reset begins, so views see the old records until the new ones are
// complete.
void SessionLogList::reloadSessionLogs() {
    QList<SessionLogRecord> records = readFolder();
    beginResetModel();
    mRecords = std::move(records);
    endResetModel();
}

// Brings a selection into ascending order without duplicates or rows outside the list. With four
// records, 5, 1, 5, -1 becomes just 1. Duplicates must be gone before deletion, or a file would be
// tried a second time and reported missing.
QList<int> SessionLogList::validRows(QList<int> rows) const {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || row >= mRecords.size(); });
    return rows;
}

void SessionLogList::openSelectedSessionLogs(const QList<int>& rows) {
    bool missing = false;
    for (int row : validRows(rows)) {
        const QString path = mRecords.at(row).filepath;
        // The desktop's opener starts a program and answers before that program finds the
        // file gone, so a log removed since the list was read is caught here.
        if (!QFileInfo::exists(path)) {
            missing = true;
            emit sessionLogMissing(QFileInfo(path).fileName());
        } else if (!mOpener(QUrl::fromLocalFile(path))) {
            emit logViewerRequested(path);
        }
    }
    // The reload waits until the loop is done, because it would give the remaining row numbers
    // other records.
    if (missing)
        reloadSessionLogs();
}

// Tries each file first and only then changes the model. A deleted file's row is removed, a file
// already gone is reported and drops out with the reload, and a file that resists deletion is
// traced and keeps its row.
void SessionLogList::deleteSelectedSessionLogs(const QList<int>& rows) {
    QList<int> removed;
    bool missing = false;
    for (int row : validRows(rows)) {
        const QString path = mRecords.at(row).filepath;
        QFile file(path);
        if (file.remove()) {
            removed.append(row);
        } else if (!QFileInfo(path).exists()) {
            missing = true;
            emit sessionLogMissing(QFileInfo(path).fileName());
        } else {
            TraceSink::trace("Session log not deleted: " + path + ": " + file.errorString());
        }
    }
    // Rows are removed from the highest down, so the lower numbers stay right. For rows 1 and 3,
    // removing 1 first would move the other record to row 2.
    for (auto row = removed.crbegin(); row != removed.crend(); ++row) {
        beginRemoveRows(QModelIndex(), *row, *row);
        mRecords.removeAt(*row);
        endRemoveRows();
    }
    if (missing)
        reloadSessionLogs();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int SessionLogList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mRecords.size());
}

int SessionLogList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SessionLogList::data(const QModelIndex& index, int role) const {
    // An index that is invalid, out of range or from another model yields no data, so the record
    // access below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const SessionLogRecord& record = mRecords.at(index.row());
    if (role == Qt::ToolTipRole)
        return record.filepath;
    if (role != Qt::DisplayRole)
        return QVariant();
    if (index.column() == DescriptionColumn)
        return record.description;
    // The description column has returned above, which leaves the start time.
    return DateFormat::format(record.startTime, shownStartFormat);
}

QVariant SessionLogList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == DescriptionColumn)
        return TSLocalizedString("Description");
    if (section == StartTimeColumn)
        return TSLocalizedString("Start Time");
    return QVariant();
}
