/*
 * Feeds the places to a table view and turns each new list into the smallest row changes that the
 * order allows. setFiles first asks keepsOrder: if the kept paths come in the same order, gone
 * rows are removed and new ones inserted around them, otherwise the model is reset. mPaths and
 * mRows run in parallel, so an insertion or removal must touch both at the same position. Icons
 * are fetched when a view first asks for them and then kept in the row.
 */
#include "LocalFilesTableModel.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSet>

LocalFilesTableModel::LocalFilesTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString LocalFilesTableModel::columnIdentifier(int column) {
    if (column == kIconColumn)
        return QStringLiteral("dIcon");
    return column == kFilenameColumn ? QStringLiteral("dFilename") : QString();
}

void LocalFilesTableModel::setIconSource(IconSource source) {
    mIcons = std::move(source);
    // Icons from the former source are marked stale, and the signal makes the view ask for them
    // again through iconOf.
    for (const Row& row : std::as_const(mRows))
        row.iconLoaded = false;
    if (!mRows.isEmpty())
        emit dataChanged(index(0, kIconColumn), index(int(mRows.size()) - 1, kIconColumn));
}

// A volume's root has no name of its own in its path: the path itself is shown.
LocalFilesTableModel::Row LocalFilesTableModel::rowFor(const QString& path,
                                                       const LocalFilesList::Places& places) {
    Row row;
    row.imageName = LocalFilesList::imageNameFor(path, places);
    // indexOf gives -1 for a path that is no Time Machine folder, which yields an empty name and
    // leads to the fallbacks below.
    row.displayName = LocalFilesList::timeMachineNameDisplay(places.timeMachineFolders,
                                                             int(places.timeMachineFolders.indexOf(path)));
    if (row.displayName.isEmpty())
        row.displayName = QFileInfo(QDir::cleanPath(path)).fileName();
    if (row.displayName.isEmpty())
        row.displayName = path;
    return row;
}

// Whether the paths kept from the old list come in the same order in the new one, so that rows
// can come and go around them.
bool LocalFilesTableModel::keepsOrder(const QStringList& paths) const {
    const QSet<QString> old(mPaths.begin(), mPaths.end());
    const QSet<QString> next(paths.begin(), paths.end());
    // A set drops duplicates, so a smaller size means a path occurs twice. Rows could not be
    // matched by path then, and the caller resets the model.
    if (old.size() != mPaths.size() || next.size() != paths.size())
        return false;
    QStringList keptOld;
    for (const QString& path : mPaths)
        if (next.contains(path))
            keptOld.append(path);
    QStringList keptNew;
    for (const QString& path : paths)
        if (old.contains(path))
            keptNew.append(path);
    // From A, B, C to A, D, C both sides keep A, C and the rows can be edited in place; from A, B
    // to B, A they differ.
    return keptOld == keptNew;
}

void LocalFilesTableModel::removeGoneRows(const QStringList& paths) {
    const QSet<QString> next(paths.begin(), paths.end());
    // Going from the last row up keeps the positions still to be visited valid after a removal.
    for (int row = int(mPaths.size()) - 1; row >= 0; --row) {
        if (next.contains(mPaths.at(row)))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        mPaths.removeAt(row);
        mRows.removeAt(row);
        endRemoveRows();
    }
}

void LocalFilesTableModel::insertNewRows(const QStringList& paths, const LocalFilesList::Places& places) {
    for (int row = 0; row < paths.size(); ++row) {
        // After removeGoneRows the old paths are a subsequence of the new ones, so a mismatch at
        // this position can only mean a new row. A kept row is built afresh, which also drops its
        // cached icon.
        if (row < mPaths.size() && mPaths.at(row) == paths.at(row)) {
            mRows[row] = rowFor(paths.at(row), places);
            continue;
        }
        beginInsertRows(QModelIndex(), row, row);
        mPaths.insert(row, paths.at(row));
        mRows.insert(row, rowFor(paths.at(row), places));
        endInsertRows();
    }
}

void LocalFilesTableModel::setFiles(const QStringList& paths, const LocalFilesList::Places& places) {
    if (!keepsOrder(paths)) {
        beginResetModel();
        mPaths.clear();
        mRows.clear();
        for (const QString& path : paths) {
            mPaths.append(path);
            mRows.append(rowFor(path, places));
        }
        endResetModel();
        return;
    }
    removeGoneRows(paths);
    insertNewRows(paths, places);
    // Kept rows may have a new name or picture although no row signal covered them.
    if (!mRows.isEmpty())
        emit dataChanged(index(0, 0), index(int(mRows.size()) - 1, kColumnCount - 1));
}

int LocalFilesTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mRows.size());
}

int LocalFilesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QIcon LocalFilesTableModel::iconOf(int row) const {
    const Row& entry = mRows.at(row);
    // Without a source the row stays unloaded, so a source set later still gets its turn.
    if (!entry.iconLoaded && mIcons) {
        entry.icon = mIcons(mPaths.at(row), entry.imageName);
        entry.iconLoaded = true;
    }
    return entry.icon;
}

QVariant LocalFilesTableModel::data(const QModelIndex& index, int role) const {
    // Past this check the row is within mRows, and the lookups below need no range test of their
    // own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row& row = mRows.at(index.row());
    const bool name = index.column() == kFilenameColumn;
    switch (role) {
    case Qt::DisplayRole:
        return name ? QVariant(row.displayName) : QVariant();
    case Qt::DecorationRole:
        return name ? QVariant() : QVariant(iconOf(index.row()));
    case kPathRole:
        return mPaths.at(index.row());
    case kImageNameRole:
        return name ? QVariant() : QVariant(row.imageName);
    case Qt::ToolTipRole:
        if (!name || LocalFilesList::isTimeMachineFolder(mPaths.at(index.row())))
            return QVariant();
        return mPaths.at(index.row());
    case Qt::ForegroundRole:
        return name ? QVariant(QColor(Qt::black)) : QVariant();
    default:
        return QVariant();
    }
}
