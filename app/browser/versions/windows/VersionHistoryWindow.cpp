/*
 * Shows a VersionSheet in a table and passes the user's choices on to it. The current row goes to
 * select(), and the sheet's signals lead back to render(), which sets the path and the restore
 * button. Restoring opens a folder chooser first; the chosen folder goes to the sheet's
 * restoreTo().
 */
#include "VersionHistoryWindow.h"

#include "ProxyController.h"
#include "RestoreFolderChooser.h"
#include "VersionSheet.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

VersionHistoryWindow::VersionHistoryWindow(VersionSheet& sheet, QWidget* parent)
    : QDialog(parent), mSheet(sheet), mTable(new QTableView(this)), mPath(new QLabel(this)),
      mRestore(new QPushButton(QStringLiteral("Restore"), this)) {
    setObjectName(QStringLiteral("VersionHistory"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Version History"));
    mTable->setModel(&mSheet);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // A date in one line: the columns take the width of their texts, the size the room left.
    mTable->setWordWrap(false);
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->verticalHeader()->hide();
    // setModel() creates the selection model, so this connection has to come after it. With no
    // current row, the sheet is told -1.
    connect(mTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { mSheet.select(current.isValid() ? current.row() : -1); });
    connect(&mSheet, &VersionSheet::selectionChanged, this, &VersionHistoryWindow::render);
    // The sheet drops its selection during a reset without emitting selectionChanged(), so the
    // button is brought up to date here.
    connect(&mSheet, &QAbstractItemModel::modelReset, this, [this] {
        mTable->clearSelection();
        render();
    });
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* help = new QPushButton(QStringLiteral("?"), this);
    connect(close, &QPushButton::clicked, this, [this] {
        // Closing the sheet also ends a listing still running, and its reset disables the restore
        // button before the window hides.
        mSheet.close();
        hide();
    });
    connect(mRestore, &QPushButton::clicked, this, &VersionHistoryWindow::restore);
    help->setObjectName(QStringLiteral("versionHistoryHelp"));
    connect(help, &QPushButton::clicked, this, &VersionHistoryWindow::helpRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(mRestore);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mPath);
    layout->addWidget(mTable);
    layout->addLayout(buttons);
    resize(520, 320);
    render();
}

void VersionHistoryWindow::render() {
    mPath->setText(mSheet.path());
    mRestore->setEnabled(mSheet.canRestore());
}

// The chooser opens as a sheet of its own, so no event loop of this window waits for it.
void VersionHistoryWindow::restore() {
    auto* chooser = new RestoreFolderChooser(this);
    // fileSelected comes only when a folder is accepted; a cancelled chooser leaves this window
    // and its selection as they were.
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        // Hidden first, so the alert or the restore that restoreTo() sets off comes when this
        // window is already out of the way.
        hide();
        mSheet.restoreTo(folder);
    });
    chooser->open();
}
