/*
 * Presents a copy of the schedule items as a read-only table. setItems() replaces the copy as a
 * whole, and data() derives each cell from its item on request, as text for display or as a
 * sortable value.
 */
#include "SchedulerTableModel.h"

void SchedulerTableModel::setItems(const QList<NorvaneScheduleItem>& items) {
    // A reset makes attached views drop their selection and current row, so a refresh that brings
    // the same items must not cause one.
    if (items == mItems)
        return;
    beginResetModel();
    mItems = items;
    endResetModel();
}

std::optional<NorvaneScheduleItem> SchedulerTableModel::itemAt(int row) const {
    if (row < 0 || row >= mItems.size())
        return std::nullopt;
    return mItems.at(row);
}

int SchedulerTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table has no children, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : int(mItems.size());
}

int SchedulerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString SchedulerTableModel::text(const NorvaneScheduleItem& item, int column) const {
    switch (column) {
    case UserColumn:
        return item.norvaneUserName();
    case TypeColumn:
        return item.scheduleTypeString();
    case ScheduleColumn:
        // Frequency 5 lists the chosen weekdays joined by commas; with none chosen it falls back
        // to the frequency's own text.
        return item.frequency() == 5 && !item.selectedDaysForSchedule().isEmpty()
                   ? NorvaneScheduleItem::weekdayNames(item.selectedDaysForSchedule()).join(',')
                   : item.frequencyString().trimmed();
    case NextRunColumn:
        return item.scheduleTimeString();
    case StatusColumn:
        return item.statusString();
    case DestinationColumn:
        return item.destination();
    default:
        return QString();
    }
}

QVariant SchedulerTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= mItems.size())
        return QVariant();
    const NorvaneScheduleItem& item = mItems.at(index.row());
    if (role == Qt::DisplayRole)
        return text(item, index.column());
    if (role == SortRole)
        return index.column() == NextRunColumn ? QVariant(item.scheduleTime())
                                               : QVariant(text(item, index.column()));
    return QVariant();
}

QVariant SchedulerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The order must follow the Column enumeration, since the section number is the index.
    static const char* const titles[kColumns] = {"User",     "Type",   "Schedule",
                                                 "Next Run", "Status", "Destination"};
    return section >= 0 && section < kColumns ? QVariant(QString::fromLatin1(titles[section])) : QVariant();
}
