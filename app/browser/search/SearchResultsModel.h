#pragma once

#include "RowIconSource.h"
#include "SearchRow.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <memory>

// The rows of the search panel: one hit of a search per row, a map with "filePath", "fileSize"
// (absent for a folder), "fileDate" and, for Orka accounts, "Version1", each with its check
// state. The panel's table renders it; every decision about rows, ticks and the count line is
// made here, without a window.
//
// Hits may come from any thread: addSearchedObject() queues them under a lock and the rows reach
// the table on the model's own thread, in the order they were added. At every 500th hit the
// model takes in what is queued and the count line reads "<n> items found"; at the 10000th it
// reloads the whole table once; the rest arrive when the search finishes. So a long search never
// redraws per row, and no thread but the model's ever touches the table.
class SearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Checkbox, Icon, Version, Path, Size, Date };
    enum class SelectionState { Deselect, Mixed, Select };

    static constexpr qsizetype kCountStep = 500;
    static constexpr qsizetype kReloadRows = 10000;
    static const QString kTryLaterText;
    static const QString kNoItemsText;

    explicit SearchResultsModel(QObject* parent = nullptr);
    ~SearchResultsModel() override;

    // An Orka account's table has the version column, after the picture.
    void setIsOrkaAccount(bool orka);
    // Without the machine name the path column drops the path's first folder.
    void setShowMachineName(bool show);
    void setIconSource(std::shared_ptr<const RowIconSource> source);
    // While a search runs the check boxes cannot be changed.
    void setChecksEditable(bool editable);

    // Safe from any thread. Rows of the account's log folder and ".idxlist" files are dropped.
    void addSearchedObject(const SearchRow& row);
    // Whether a hit's path is one the panel never shows.
    static bool isHiddenPath(const QString& path);

    // Empties the rows, drops what is still queued and ignores the queued updates of the search
    // that ran before; the count line reads "Searching Trash..." or "Searching...".
    void beginSearch(bool trash);
    // Takes in every queued row; the count line becomes the number found, "No items found", or,
    // when the server asked to try later, "Failed to retrieve the information. Try later".
    void finishSearch(bool tryLater);
    // Empties the rows; the count line reads "No items found".
    void clearSearchedItems();

    QString countLine() const { return mCountLine; }
    // "No" without rows, else the row count grouped "#,##,###".
    QString itemsCountString() const;
    static QString itemsFoundText(qsizetype count);

    // An empty row outside the table.
    SearchRow rowAt(int row) const;
    bool isChecked(int row) const;
    void setAllChecked(bool checked);
    SelectionState selectionState() const;
    // The ticked rows' paths, last row first, as the restore and the move back take them...
    QStringList tickedPaths() const;
    // ... and each with a "/" in front, as the delete takes them.
    QStringList tickedPathsForDeletion() const;
    // Removes the ticked rows, after they were deleted.
    void removeTickedRows();
    // The "Show Version History" item: off without rows, on without a selected row (-1), else on
    // only for a row whose version is above 1.
    bool versionMenuEnabled(int selectedRow) const;

    Column columnKind(int column) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void countLineChanged(const QString& line);
    void selectionStateChanged(SearchResultsModel::SelectionState state);

public:
    // A row of the table; public only so that it can be declared relocatable below.
    struct Row {
        SearchRow hit;
        bool checked = false;
    };

private:
    void countReached(quint64 generation, qsizetype count);
    void reloadReached(quint64 generation);
    QList<Row> takeQueued();
    void appendRows(QList<Row>&& rows);
    void appendQueued();
    void setCountLine(const QString& line);
    void resetRows();
    QString displayPath(const QString& path) const;
    QVariant displayValue(const Row& row, Column column) const;

    QList<Row> mRows;
    QString mCountLine;
    bool mOrka = false;
    bool mShowMachineName = true;
    bool mChecksEditable = true;
    std::shared_ptr<const RowIconSource> mIconSource;

    // Shared with the threads that add hits.
    mutable QMutex mQueueLock;
    QList<Row> mQueued;
    qsizetype mReceived = 0;
    quint64 mGeneration = 0;
};

// A search fills the table with up to hundreds of thousands of rows: moved by their bytes, the
// lists grow without copying row by row.
Q_DECLARE_TYPEINFO(SearchResultsModel::Row, Q_RELOCATABLE_TYPE);
