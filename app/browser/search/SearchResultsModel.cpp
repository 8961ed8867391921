/*
 * Gathers search hits from other threads in a locked queue and moves them, on the model's thread,
 * into the rows a table view shows. A hit passes from addSearchedObject() to mQueued, then to
 * mRows at a count step, at the one-off reload or in finishSearch(). resetRows() and
 * finishSearch() raise mGeneration, so calls posted before them find an older number and do
 * nothing. A search therefore runs as beginSearch(), its hits, then finishSearch(). The column
 * layout depends on mOrka and is read through columnKind().
 */
#include "SearchResultsModel.h"

#include "RemotePaths.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

const QString SearchResultsModel::kTryLaterText =
    QStringLiteral("Failed to retrieve the information. Try later");
const QString SearchResultsModel::kNoItemsText = QStringLiteral("No items found");

namespace {

// Written without a leading "/", because isHiddenPath() strips one before it compares.
const QString kLogFolder = QStringLiteral("backup_restore_logs_do_not_delete");

} // namespace

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

SearchResultsModel::~SearchResultsModel() = default;

// The version column comes or goes here, so views need a full reset. An unchanged value returns
// early and spares them losing their selection.
void SearchResultsModel::setIsOrkaAccount(bool orka) {
    if (orka == mOrka)
        return;
    beginResetModel();
    mOrka = orka;
    endResetModel();
}

void SearchResultsModel::setShowMachineName(bool show) {
    mShowMachineName = show;
    // Without rows the last index would be row -1, which is no valid range for dataChanged.
    if (!mRows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void SearchResultsModel::setIconSource(std::shared_ptr<const RowIconSource> source) {
    mIconSource = std::move(source);
}

// Emits nothing: flags() and setData() read the value at their next call. setAllChecked() does not
// consult it.
void SearchResultsModel::setChecksEditable(bool editable) {
    mChecksEditable = editable;
}

bool SearchResultsModel::isHiddenPath(const QString& path) {
    const QStringView inside = path.startsWith('/') ? QStringView(path).mid(1) : QStringView(path);
    return inside.startsWith(kLogFolder) || path.endsWith(QStringLiteral(".idxlist"));
}

void SearchResultsModel::addSearchedObject(const SearchRow& row) {
    // Hidden hits leave before they are counted, so they move neither the 500 steps nor the
    // reload.
    if (isHiddenPath(row.path))
        return;
    qsizetype received = 0;
    quint64 generation = 0;
    {
        QMutexLocker lock(&mQueueLock);
        mQueued.append({row, false});
        // The number is drawn under the lock, so with several threads adding, exactly one of them
        // sees 500, 1000 or 10000 and posts the call for it.
        received = ++mReceived;
        generation = mGeneration;
    }
    // Hit 10000 is also a multiple of 500, so it posts both calls. The reload goes first and takes
    // the queue, which leaves the count step the line and whatever arrived in between.
    if (received == kReloadRows) {
        QMetaObject::invokeMethod(
            this, [this, generation] { reloadReached(generation); }, Qt::QueuedConnection);
    }
    if (received % kCountStep == 0) {
        QMetaObject::invokeMethod(
            this, [this, generation, received] { countReached(generation, received); }, Qt::QueuedConnection);
    }
}

void SearchResultsModel::countReached(quint64 generation, qsizetype count) {
    {
        // The lock must be released before appendQueued(), which takes it again through
        // takeQueued(); a QMutex is not recursive and would deadlock.
        QMutexLocker lock(&mQueueLock);
        if (generation != mGeneration)
            return;
    }
    appendQueued();
    // Shows the step that posted the call, not the rows taken in: if 620 hits are queued when step
    // 500 runs, all 620 become rows and the line still gives 500.
    setCountLine(itemsFoundText(count));
}

void SearchResultsModel::reloadReached(quint64 generation) {
    QList<Row> queued;
    {
        QMutexLocker lock(&mQueueLock);
        if (generation != mGeneration)
            return;
        queued.swap(mQueued);
    }
    // The queue was emptied under the lock, but the reset runs outside it, so threads adding hits
    // need not wait while views rebuild.
    beginResetModel();
    appendRows(std::move(queued));
    endResetModel();
}

// Swapping with an empty list holds the lock for a moment, however many rows wait.
QList<SearchResultsModel::Row> SearchResultsModel::takeQueued() {
    QMutexLocker lock(&mQueueLock);
    QList<Row> queued;
    queued.swap(mQueued);
    return queued;
}

// Most searches hand the table all of their rows at once: an empty table takes the list itself.
void SearchResultsModel::appendRows(QList<Row>&& rows) {
    // Changes mRows without telling the views, so callers wrap it in a begin and end pair.
    if (mRows.isEmpty())
        mRows.swap(rows);
    else
        mRows.append(std::move(rows));
}

void SearchResultsModel::appendQueued() {
    QList<Row> queued = takeQueued();
    // An insertion of no rows would give beginInsertRows() a last row before its first.
    if (queued.isEmpty())
        return;
    // Both ends are inclusive: with 1000 rows shown and 500 queued, the new ones are 1000 to 1499.
    beginInsertRows({}, rowCount(), rowCount() + int(queued.size()) - 1);
    appendRows(std::move(queued));
    endInsertRows();
}

void SearchResultsModel::resetRows() {
    {
        // Queue, counter and generation change in one locked step, so an adding thread sees them
        // all old or all new. The generation marks posted calls, not rows, so the previous search
        // must have stopped adding hits by now.
        QMutexLocker lock(&mQueueLock);
        mQueued.clear();
        mReceived = 0;
        ++mGeneration;
    }
    beginResetModel();
    mRows.clear();
    endResetModel();
    emit selectionStateChanged(selectionState());
}

void SearchResultsModel::beginSearch(bool trash) {
    resetRows();
    setCountLine(trash ? QStringLiteral("Searching Trash...") : QStringLiteral("Searching..."));
}

void SearchResultsModel::finishSearch(bool tryLater) {
    // The count steps and the reload still queued are older than the end: they are dropped.
    {
        QMutexLocker lock(&mQueueLock);
        // Otherwise a late step could overwrite the final line, putting 500 over a finished 730.
        ++mGeneration;
    }
    // Comes before the count line, which is taken from mRows. Rows already found stay in the table
    // even when the line says to try later.
    appendQueued();
    if (tryLater)
        setCountLine(kTryLaterText);
    else
        setCountLine(mRows.isEmpty() ? kNoItemsText : itemsFoundText(mRows.size()));
    emit selectionStateChanged(selectionState());
}

void SearchResultsModel::clearSearchedItems() {
    resetRows();
    setCountLine(kNoItemsText);
}

void SearchResultsModel::setCountLine(const QString& line) {
    // Stored before the signal, so a slot that asks countLine() reads the new text.
    mCountLine = line;
    emit countLineChanged(line);
}

QString SearchResultsModel::itemsCountString() const {
    return mRows.isEmpty() ? QStringLiteral("No")
                           : tessaryExtension::numberFormat(QString::number(mRows.size()));
}

QString SearchResultsModel::itemsFoundText(qsizetype count) {
    return QStringLiteral("%1 items found").arg(tessaryExtension::numberFormat(QString::number(count)));
}

SearchRow SearchResultsModel::rowAt(int row) const {
    return row >= 0 && row < mRows.size() ? mRows.at(row).hit : SearchRow();
}

bool SearchResultsModel::isChecked(int row) const {
    return row >= 0 && row < mRows.size() && mRows.at(row).checked;
}

void SearchResultsModel::setAllChecked(bool checked) {
    for (Row& row : mRows)
        row.checked = checked;
    if (!mRows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit selectionStateChanged(selectionState());
}

SearchResultsModel::SelectionState SearchResultsModel::selectionState() const {
    const auto ticked =
        std::count_if(mRows.cbegin(), mRows.cend(), [](const Row& row) { return row.checked; });
    // Tested first so that an empty table gives Deselect; 0 ticked of 0 rows would otherwise pass
    // as Select.
    if (ticked == 0)
        return SelectionState::Deselect;
    return ticked == mRows.size() ? SelectionState::Select : SelectionState::Mixed;
}

QStringList SearchResultsModel::tickedPaths() const {
    QStringList paths;
    // Walks backwards: with a, b and c in the table and a and c ticked, the result is c, a.
    for (auto row = mRows.crbegin(); row != mRows.crend(); ++row) {
        if (row->checked)
            paths << row->hit.path;
    }
    return paths;
}

// A classic search gives paths without their leading "/", an Orka one with it; the deletion takes
// account paths, and "//x" would name nothing the account or the database holds.
QStringList SearchResultsModel::tickedPathsForDeletion() const {
    QStringList paths = tickedPaths();
    for (QString& path : paths) {
        if (!path.startsWith('/'))
            path.prepend('/');
    }
    return paths;
}

void SearchResultsModel::removeTickedRows() {
    // Goes from the bottom up, so a removal shifts just the rows already visited. Each removal is
    // announced by itself because ticked rows need not be adjacent.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!mRows.at(row).checked)
            continue;
        beginRemoveRows({}, row, row);
        mRows.removeAt(row);
        endRemoveRows();
    }
    setCountLine(itemsFoundText(mRows.size()));
    emit selectionStateChanged(selectionState());
}

bool SearchResultsModel::versionMenuEnabled(int selectedRow) const {
    if (mRows.isEmpty())
        return false;
    if (selectedRow < 0 || selectedRow >= mRows.size())
        return true;
    // toInt() gives 0 for an empty or non-numeric text, so such a row turns the item off.
    return mRows.at(selectedRow).hit.version.toInt() > 1;
}

// Maps a position to its meaning: column 2 is Version for Orka and Path otherwise. Both lists must
// keep the lengths columnCount() returns, 6 and 5; a position outside them falls back to Date.
SearchResultsModel::Column SearchResultsModel::columnKind(int column) const {
    static const QList<Column> orka{Column::Checkbox, Column::Icon, Column::Version,
                                    Column::Path,     Column::Size, Column::Date};
    static const QList<Column> classic{Column::Checkbox, Column::Icon, Column::Path, Column::Size,
                                       Column::Date};
    const QList<Column>& columns = mOrka ? orka : classic;
    return columns.value(column, Column::Date);
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mRows.size());
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return mOrka ? 6 : 5;
}

QString SearchResultsModel::displayPath(const QString& path) const {
    return mShowMachineName ? path : RemotePaths::removeMachineNameInFilePath(path);
}

QVariant SearchResultsModel::displayValue(const Row& row, Column column) const {
    const SearchRow& hit = row.hit;
    switch (column) {
    case Column::Path:
        return displayPath(hit.path);
    case Column::Size:
        // A null size means unknown and leaves the cell blank, as it does for a folder. The test
        // is isNull(), so an empty but non-null text still goes on to be formatted.
        if (hit.size.isNull() || TSUtility::isRemoteDirectory(hit.path))
            return {};
        return TSUtility::formatedFileSizeAsString(tessaryExtension::doubleValue(hit.size));
    case Column::Date:
        return hit.date;
    case Column::Version:
        return hit.version;
    case Column::Checkbox:
    case Column::Icon:
        break;
    }
    return {};
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // Turns away indexes of other models and rows that no longer exist, before mRows.at() is
    // reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = mRows.at(index.row());
    const Column column = columnKind(index.column());
    if (column == Column::Checkbox && role == Qt::CheckStateRole)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    if (column == Column::Icon && role == Qt::DecorationRole && mIconSource) {
        const QString& path = row.hit.path;
        const bool folder = TSUtility::isRemoteDirectory(path);
        return mIconSource->icon(
            {folder ? RowIcon::Kind::Folder : RowIcon::Kind::File, QFileInfo(path).fileName()});
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return displayValue(row, column);
    return {};
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section is checked here because columnKind() would answer Date for one outside the
    // table.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    switch (columnKind(section)) {
    case Column::Version:
        return QStringLiteral("File Version");
    case Column::Path:
        return QStringLiteral("Name");
    case Column::Size:
        return QStringLiteral("Size");
    case Column::Date:
        return QStringLiteral("Date Modified");
    case Column::Checkbox:
    case Column::Icon:
        break;
    }
    return QString();
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (columnKind(index.column()) == Column::Checkbox && mChecksEditable)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool SearchResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Checks mChecksEditable again, since a caller can reach setData() without asking flags()
    // first.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::CheckStateRole || columnKind(index.column()) != Column::Checkbox || !mChecksEditable)
        return false;
    // Qt::Checked is 2, so a partial state, 1, unticks the row.
    mRows[index.row()].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit selectionStateChanged(selectionState());
    return true;
}
