/*
 * Holds the version rows as a table model, together with the chosen row and the listing job that
 * fills them. open() empties the sheet and starts a job; its result either replaces the rows and
 * asks for the window, or ends as an alert. select() then picks a row, and restoreTo() checks the
 * folder, writes the restore files and announces them.
 */
#include "VersionSheet.h"

#include "VersionListJob.h"

#include <QFileInfo>

const QString VersionSheet::kNotWritable =
    QStringLiteral("The destination folder selected does not have write permission");

VersionSheet::VersionSheet(QObject* parent) : QAbstractTableModel(parent) {}

VersionSheet::~VersionSheet() {
    // Deleted here rather than left to the parent's clean-up, so the job ends while the sheet's
    // members still exist.
    delete mJob;
}

void VersionSheet::open(const RemoteAccount& account, const QString& path, const QString& interactiveFolder) {
    close();
    mPath = path;
    mInteractiveFolder = interactiveFolder;
    auto* job = new VersionListJob(account, path, this);
    mJob = job;
    connect(job, &VersionListJob::finished, this, [this, job](const VersionListJob::Result& result) {
        // The job is still emitting finished(), so it must not be deleted directly; mJob is
        // cleared at once, so isListing() is already false when the signals below go out.
        job->deleteLater();
        mJob = nullptr;
        if (result.outcome != VersionListJob::Outcome::Listed) {
            emit alertRequested(result.alert);
            return;
        }
        beginResetModel();
        mRows = result.rows;
        // The old index belongs to the old rows; cleared inside the reset, it is gone before views
        // hear modelReset().
        mSelected = -1;
        endResetModel();
        emit sheetRequested();
    });
    job->start();
}

void VersionSheet::select(int row) {
    // With three rows, 0 to 2 are kept, while 3 or -1 becomes -1.
    const int selected = row >= 0 && row < mRows.size() ? row : -1;
    if (selected == mSelected)
        return;
    mSelected = selected;
    emit selectionChanged();
}

VersionRestoreList::Written VersionSheet::writeRestoreFiles(const QString& interactiveFolder) const {
    // versionID() is optional and is dereferenced below, so a row without one is turned away here.
    if (!canRestore() || !mRows.at(mSelected).versionID())
        return {{}, {}, QStringLiteral("no version is chosen")};
    return VersionRestoreList::write(interactiveFolder, mPath, *mRows.at(mSelected).versionID());
}

void VersionSheet::restoreTo(const QString& destination) {
    if (!canRestore())
        return;
    const QFileInfo folder(destination);
    // Checked before anything is written, so a refused folder leaves no new restore files behind.
    if (!folder.isDir() || !folder.isWritable()) {
        emit alertRequested(kNotWritable);
        return;
    }
    const VersionRestoreList::Written written = writeRestoreFiles(mInteractiveFolder);
    if (written.listPath.isEmpty()) {
        emit alertRequested("Unable to restore the selected version. Reason: " + written.error);
        return;
    }
    emit restoreReady(written.listPath, destination, mRows.at(mSelected).SizeinBytes(), written.versionName);
}

void VersionSheet::close() {
    delete mJob;
    mJob = nullptr;
    beginResetModel();
    mRows.clear();
    mSelected = -1;
    endResetModel();
}

int VersionSheet::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(mRows.size());
}

int VersionSheet::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VersionSheet::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= mRows.size() || role != Qt::DisplayRole)
        return {};
    const NVVersion& row = mRows.at(index.row());
    switch (index.column()) {
    case VersionColumn:
        return row.version();
    case DateColumn:
        return row.LMD();
    case SizeColumn:
        return row.size();
    default:
        return {};
    }
}

QVariant VersionSheet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case VersionColumn:
        return QStringLiteral("File Version");
    case DateColumn:
        return QStringLiteral("Date Modified");
    case SizeColumn:
        return QStringLiteral("Size");
    default:
        return {};
    }
}
