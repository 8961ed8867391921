#pragma once

#include "NorvaneScheduleItem.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

// The scheduler window's table: one row per schedule item of the list the controller read last,
// in the archive's order; a sorting proxy above it orders the rows by a column, and a row of the
// proxy is mapped back here to find the item the user means.
class SchedulerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        UserColumn,
        TypeColumn,
        ScheduleColumn,
        NextRunColumn,
        StatusColumn,
        DestinationColumn,
        kColumns
    };
    // The value a column sorts by (the run time as a date, not as its text).
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void setItems(const QList<NorvaneScheduleItem>& items);
    std::optional<NorvaneScheduleItem> itemAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(const NorvaneScheduleItem& item, int column) const;

    QList<NorvaneScheduleItem> mItems;
};
