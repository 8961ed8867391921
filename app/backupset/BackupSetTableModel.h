#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <QList>

#include <functional>

class BackupSet;

// The backup-set table of the main window: one row per selected path, with its icon, the path
// (light red when the user excluded it), its size as measured so far and its modification date.
// What a row shows of its file (whether it exists, its date, whether it is excluded) is read once,
// when the row is first asked for after the table was reloaded: a set of a hundred thousand paths
// reads only the files of the rows drawn, never the whole set on the window's thread, and a row
// drawn again is not read again. Sizes are asked of the set as they come.
class BackupSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kIconColumn, kPathColumn, kSizeColumn, kDateColumn, kColumnCount };
    // The icon of a path; the windows give the desktop's file icons, the core has none.
    using IconSource = std::function<QIcon(const QString& path)>;

    explicit BackupSetTableModel(const BackupSet& set, QObject* parent = nullptr);

    // The columns' identifiers, by column.
    static QString columnIdentifier(int column);
    void setIconSource(IconSource source);

    // Reads the rows again from the set. The same paths keep their rows, and with them the view's
    // selection; another list of paths starts the table afresh.
    void reloadData();
    // The size of the path was measured (or marked as being measured).
    void sizeChanged(const QString& path);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString path;
        // What was read of the file, once read.
        mutable bool read = false;
        mutable bool exists = false;
        mutable bool excluded = false;
        mutable qint64 modifiedSeconds = 0;
        // The date's text is made when the row is first drawn: most rows of a long set never are.
        mutable QString modified;
        mutable bool dateFormatted = false;
        mutable QIcon icon;
        mutable bool iconLoaded = false;
    };

    // The row, its file read if it was not yet.
    const Row& readRow(const Row& row) const;
    QString sizeText(const Row& row) const;
    QVariant display(const Row& row, int column) const;
    QIcon iconOf(const Row& row) const;
    static QString dateOf(const Row& row);

    const BackupSet& mSet;
    QList<Row> mRows;
    IconSource mIcons;
};
