#pragma once

#include "NVVersion.h"
#include "RemoteAccount.h"
#include "VersionListJob.h"
#include "VersionRestoreList.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

// The version-history sheet without its window: it asks for a file's versions as a job, holds
// the rows the sheet's table shows and the chosen one, and writes the files of the chosen
// version's restore. The window shows the rows and the path, enables its restore button by
// canRestore() and opens only when sheetRequested() comes; a failure comes as alertRequested().
class VersionSheet : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { VersionColumn, DateColumn, SizeColumn, ColumnCount };

    explicit VersionSheet(QObject* parent = nullptr);
    ~VersionSheet() override;

    // Starts the listing of the file's versions; a listing still running is dropped. A restore
    // writes its files into the interactive-run folder.
    void open(const RemoteAccount& account, const QString& path, const QString& interactiveFolder);
    bool isListing() const { return mJob != nullptr; }
    QString path() const { return mPath; }
    const QList<NVVersion>& versionsArray() const { return mRows; }

    // The table's selection; -1 for none.
    void select(int row);
    int selectedRow() const { return mSelected; }
    bool canRestore() const { return mSelected >= 0 && mSelected < mRows.size(); }
    // The list and the start marker of the chosen version in the interactive-run folder.
    VersionRestoreList::Written writeRestoreFiles(const QString& interactiveFolder) const;
    // The restore button with the folder the user chose: a folder that cannot be written is
    // told, else the chosen version's files are written and restoreReady() comes.
    void restoreTo(const QString& destination);
    static const QString kNotWritable;
    // Ends the listing and empties the sheet.
    void close();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void sheetRequested();
    void alertRequested(const QString& text);
    void selectionChanged();
    void restoreReady(const QString& listPath, const QString& destination, double sizeInBytes,
                      const QString& versionName);

private:
    QString mPath;
    QString mInteractiveFolder;
    QList<NVVersion> mRows;
    int mSelected = -1;
    QPointer<VersionListJob> mJob;
};
