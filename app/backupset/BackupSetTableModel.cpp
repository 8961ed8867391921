/*
 * Shows the backup set as a flat table of icon, path, size and date. reloadData() takes over only
 * the paths; the file's status, the date text and the icon are fetched when a view first asks for
 * them and then kept in the row. Sizes are not kept but read from the set each time, so
 * sizeChanged() has only to announce the cell. The row's cached fields are filled from const
 * methods.
 */
#include "BackupSetTableModel.h"

#include "BackupSet.h"
#include "DateFormat.h"
#include "Extention.h"
#include "RunSizeCalculation.h"
#include "TSUtility.h"

#include <QColor>
#include <QFile>

#include <sys/stat.h>

BackupSetTableModel::BackupSetTableModel(const BackupSet& set, QObject* parent)
    : QAbstractTableModel(parent), mSet(set) {}

QString BackupSetTableModel::columnIdentifier(int column) {
    switch (column) {
    case kIconColumn:
        return QStringLiteral("backup set icon");
    case kPathColumn:
        return QStringLiteral("backup set path");
    case kSizeColumn:
        return QStringLiteral("backup set size");
    case kDateColumn:
        return QStringLiteral("backup set Modified Date");
    default:
        return QString();
    }
}

void BackupSetTableModel::setIconSource(IconSource source) {
    mIcons = std::move(source);
    // Only the icons are fetched again; what was read from the disk stays valid.
    for (const Row& row : std::as_const(mRows))
        row.iconLoaded = false;
    if (!mRows.isEmpty())
        emit dataChanged(index(0, kIconColumn), index(int(mRows.size()) - 1, kIconColumn));
}

// One look at the file (a symbolic link is followed, so it shows its target's date).
const BackupSetTableModel::Row& BackupSetTableModel::readRow(const Row& row) const {
    // The disk is looked at once per row. A file that changes later shows its old date until
    // reloadData() builds new rows.
    if (row.read)
        return row;
    struct stat file {};
    row.exists = ::stat(QFile::encodeName(row.path).constData(), &file) == 0;
    row.modifiedSeconds = row.exists ? qint64(file.st_mtime) : 0;
    row.excluded = mSet.exclusions().shouldExcludeUserFile(row.path);
    row.read = true;
    return row;
}

// A path that is gone shows no date.
QString BackupSetTableModel::dateOf(const Row& row) {
    if (!row.dateFormatted && row.exists)
        row.modified =
            DateFormat::format(QDateTime::fromSecsSinceEpoch(row.modifiedSeconds, Qt::UTC), "%d/%b/%y %H:%M");
    // Set for a missing file too, whose text stays empty.
    row.dateFormatted = true;
    return row.modified;
}

void BackupSetTableModel::reloadData() {
    const QStringList& paths = mSet.selectedFilePaths();
    QList<Row> rows;
    rows.reserve(paths.size());
    for (const QString& path : paths) {
        Row row;
        row.path = path;
        rows.append(std::move(row));
    }
    // Compares path by path in order: /a, /b against /a, /c differs at the second row and resets
    // the model. With equal paths only the data is announced, so a view keeps its selection and
    // scroll position, while the fresh rows still drop everything cached.
    bool samePaths = rows.size() == mRows.size();
    for (qsizetype i = 0; samePaths && i < rows.size(); ++i)
        samePaths = rows.at(i).path == mRows.at(i).path;
    if (!samePaths) {
        beginResetModel();
        mRows = std::move(rows);
        endResetModel();
        return;
    }
    mRows = std::move(rows);
    // An empty table has no last row, and its index would be invalid.
    if (!mRows.isEmpty())
        emit dataChanged(index(0, 0), index(int(mRows.size()) - 1, kColumnCount - 1));
}

void BackupSetTableModel::sizeChanged(const QString& path) {
    // A path that is no longer in the table matches no row, so a late size is passed over
    // silently.
    for (qsizetype i = 0; i < mRows.size(); ++i)
        if (mRows.at(i).path == path)
            emit dataChanged(index(int(i), kSizeColumn), index(int(i), kSizeColumn), {Qt::DisplayRole});
}

int BackupSetTableModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(mRows.size());
}

int BackupSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// An excluded path counts nothing; a size still being measured, missing, or of a path that is
// gone is not known.
QString BackupSetTableModel::sizeText(const Row& row) const {
    // Comes before the lookup, so an excluded path shows 0 even while the table holds a size or
    // the marker for it.
    if (row.excluded)
        return QStringLiteral("0 bytes");
    const QVariant size = mSet.backupsetTableDict().value(row.path);
    if (!size.isValid() || size.toLongLong() == RunSizeCalculation::kSizeCalculation || !row.exists)
        return QStringLiteral("--");
    return TSUtility::formatedFileSizeAsString(size);
}

QVariant BackupSetTableModel::display(const Row& row, int column) const {
    switch (column) {
    case kPathColumn:
        return row.path;
    case kSizeColumn:
        return sizeText(row);
    case kDateColumn:
        return dateOf(row);
    default:
        return QVariant();
    }
}

QIcon BackupSetTableModel::iconOf(const Row& row) const {
    // Without an icon source the row is not marked as loaded, so a source set later is still
    // asked.
    if (!row.iconLoaded && mIcons) {
        row.icon = mIcons(row.path);
        row.iconLoaded = true;
    }
    return row.icon;
}

QVariant BackupSetTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // The index has to be checked before this line, which uses its row to reach into the list. The
    // file is read whatever the role, since the path's colour needs the exclusion as much as the
    // text needs the date.
    const Row& row = readRow(mRows.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return display(row, index.column());
    case Qt::DecorationRole:
        return index.column() == kIconColumn ? QVariant(iconOf(row)) : QVariant();
    case Qt::ForegroundRole:
        if (index.column() == kPathColumn)
            return row.excluded ? Extention::lightRedColor() : QColor(Qt::white);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant BackupSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case kPathColumn:
        return QStringLiteral("Backup Set");
    case kSizeColumn:
        return QStringLiteral("Size");
    case kDateColumn:
        return QStringLiteral("Modified");
    default:
        return QString();
    }
}
