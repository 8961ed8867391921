/*
 * Presents a SessionLogList in a table with a context menu and keeps the menu's actions in step
 * with the selection. Opening and deleting pass the selected rows to the list, which does the file
 * work and answers with signals. Those signals lead to the built-in viewer or to a message naming
 * a vanished log. The list is not read on construction but in showSessionLogs().
 */
#include "SessionLogWindow.h"

#include "LogViewerWindow.h"
#include "SessionLogList.h"
#include "TSGradientSelectionTableView.h"
#include "TSLocalizedString.h"
#include "WidgetKitFactory.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

// The initialisers run in the order of the members' declaration, so mMenu must stay declared
// before mView and mDelete, which are added to it. The table is made without a parent and gets
// this window as its parent through the layout.
SessionLogWindow::SessionLogWindow(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), mList(new SessionLogList(folder, this)),
      mTable(new TSGradientSelectionTableView), mMenu(new QMenu(this)),
      mView(mMenu->addAction(TSLocalizedString("View"))),
      mDelete(mMenu->addAction(TSLocalizedString("Delete"))) {
    setWindowTitle(TSLocalizedString("Session Logs"));
    mTable->setModel(mList);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setShowGrid(false);
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->setColumnWidth(SessionLogList::DescriptionColumn, 200);
    mTable->setContextMenuPolicy(Qt::CustomContextMenu);
    WidgetKitFactory::installScrollers(mTable);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    resize(480, 360);

    // The table reports the point in its viewport's coordinates, so the viewport must do the
    // mapping, or the menu would be off by the header's height.
    connect(mTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { mMenu->popup(mTable->viewport()->mapToGlobal(point)); });
    connect(mTable, &QAbstractItemView::doubleClicked, this, &SessionLogWindow::openSelectedSessionLogs);
    connect(mView, &QAction::triggered, this, &SessionLogWindow::openSelectedSessionLogs);
    connect(mDelete, &QAction::triggered, this, &SessionLogWindow::deleteSelectedSessionLogs);
    // The selection model exists only since setModel() and is replaced if another model is set, so
    // this connection has to come after that call.
    connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SessionLogWindow::validateMenuItems);
    // A model reset clears the selection without emitting selectionChanged, so the actions would
    // stay enabled after a reload without this connection.
    connect(mList, &QAbstractItemModel::modelReset, this, &SessionLogWindow::validateMenuItems);
    connect(mList, &SessionLogList::logViewerRequested, this, &SessionLogWindow::openLogViewerForFile);
    connect(mList, &SessionLogList::sessionLogMissing, this, &SessionLogWindow::tellMissing);
    validateMenuItems();
}

QList<int> SessionLogWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : mTable->selectionModel()->selectedRows())
        rows.append(index.row());
    return rows;
}

void SessionLogWindow::validateMenuItems() {
    const bool selected = mTable->selectionModel()->hasSelection();
    mView->setEnabled(selected);
    mDelete->setEnabled(selected);
}

// Row 0 is the latest log, and an empty folder leaves nothing selected. In an available area of
// 1920 by 1080 at 0,0, a window of 480 by 360 is moved to 720,360.
void SessionLogWindow::showSessionLogs() {
    mList->reloadSessionLogs();
    if (mList->rowCount() > 0)
        mTable->selectRow(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

// Works on the selection and not on the double-clicked index, so the menu and the double-click
// share one path.
void SessionLogWindow::openSelectedSessionLogs() {
    mList->openSelectedSessionLogs(selectedRows());
}

void SessionLogWindow::deleteSelectedSessionLogs() {
    mList->deleteSelectedSessionLogs(selectedRows());
}

// The viewer is made at the first log that needs it and used again for later ones.
void SessionLogWindow::openLogViewerForFile(const QString& path) {
    if (mViewer == nullptr)
        mViewer = new LogViewerWindow(this);
    mViewer->openLogViewerForFile(path);
}

void SessionLogWindow::tellMissing(const QString& fileName) {
    auto* message = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        TSLocalizedString("The session log \"%1\" no longer exists.").arg(fileName), QMessageBox::Ok, this);
    // Plain text keeps a file name that looks like markup from being rendered as such.
    message->setTextFormat(Qt::PlainText);
    message->setAttribute(Qt::WA_DeleteOnClose);
    // Opened without blocking, so the list's loop goes on while the message shows, and several
    // vanished logs give one message each.
    message->open();
}
