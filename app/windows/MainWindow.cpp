#include "MainWindow.h"

#include "BackupSetSizeView.h"
#include "BackupSetTableModel.h"
#include "BackupSetTableViews.h"
#include "BrowserIcons.h"
#include "CollapsibleArea.h"
#include "FlowLayout.h"
#include "ItemViewContextMenu.h"
#include "ItemViewDragSource.h"
#include "ItemViewDropTarget.h"
#include "LocalFilesTableModel.h"
#include "LocalOutlineModel.h"
#include "MultipleMacMessageView.h"
#include "NorvaneLogoView.h"
#include "OutlineShot.h"
#include "QuotaView.h"
#include "RemoteTreeModel.h"
#include "TSBackgroundView.h"
#include "TSOutlineView.h"
#include "TSScrollingMessageView.h"
#include "TSSplitView.h"
#include "TSSplitViewStatic.h"
#include "TSTableView.h"
#include "TSThinSplitView.h"
#include "ThrottleView.h"
#include "ToolBarSet.h"
#include "WindowShots.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMultipleComputersWidth = 240;
constexpr int kControlSpacing = 8;

// The expander columns of both trees are titled with one wide sign, as the design draws them.
const QString kExpanderTitle = QString(QChar(0x2A00));
constexpr int kCheckColumnWidth = 56;
constexpr int kNameColumnWidth = 200;

QString columnTitle(const QString& identifier, const QString& rootTitle) {
    if (identifier == QLatin1String("RemoteExpandableColumn"))
        return kExpanderTitle;
    if (identifier == QLatin1String("RemoteNameColumn"))
        return rootTitle;
    if (identifier == QLatin1String("RemoteSizeColumn"))
        return QStringLiteral("Size");
    if (identifier == QLatin1String("RemoteDateColumn"))
        return QStringLiteral("Modified");
    // The version's title follows the account kind; the tree's model gives it.
    return {};
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    resize(1100, 700);
    buildToolBar();
    auto* ground = new TSBackgroundView(this);
    auto* layout = new QVBoxLayout(ground);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(buildPanes(), 1);
    buildContextMenus();
    mScheduleMessage = new TSScrollingMessageView(ground);
    connect(mScheduleMessage, &TSScrollingMessageView::scheduleBackup, this,
            [this] { emit actionTriggered(QStringLiteral("scheduleBackup:")); });
    layout->addWidget(mScheduleMessage);
    layout->addWidget(buildControlRows(ground));
    // On a screen too short for the panes and the controls below them, the ground scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(ground);
    setCentralWidget(scroller);
    qApp->installEventFilter(this);
}

QWidget* MainWindow::backupSetInfoButton() const {
    return mBackupSetSize->infoButton();
}

// A press a child ignores travels on to its parents; the same press closes once.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && press->timestamp() != mLastClosingPress) {
            mLastClosingPress = press->timestamp();
            emit actionTriggered(QStringLiteral("closeInfoWindow:"));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QPushButton* MainWindow::button(const QString& title, const QString& name, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    made->setObjectName(name);
    return made;
}

// The controls under the panes, together wider than a small screen: they wrap into as many rows
// as the window's width needs, so that every one of them is in view and none of their texts is cut.
QWidget* MainWindow::buildControlRows(QWidget* ground) {
    auto* rows = new QWidget(ground);
    rows->setObjectName(QStringLiteral("MainWindowControls"));
    auto* layout = new FlowLayout(kControlSpacing, kControlSpacing, rows);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* each : buildControls(rows))
        layout->addWidget(each);
    return rows;
}

// The continuous-protection box, the multiple-computer area, the backup set's size, the quota, the
// account's buttons and the bandwidth controls, each a piece that a row keeps whole.
QList<QWidget*> MainWindow::buildControls(QWidget* ground) {
    mContinuousProtection = new QCheckBox(QStringLiteral("Continuous data protection"), ground);
    mNote = new QLabel(ground);
    mNote->setWordWrap(true);
    mQuota = new QuotaView(ground);
    connect(mQuota, &QuotaView::recalculateRequested, this,
            [this] { emit actionTriggered(QStringLiteral("recalculateQuota:")); });
    mMultipleMac = new MultipleMacMessageView(ground);
    connect(mMultipleMac, &MultipleMacMessageView::configureRequested, this,
            [this] { emit actionTriggered(QStringLiteral("configureMultipleMac:")); });
    connect(mMultipleMac, &MultipleMacMessageView::toggleRequested, this,
            [this] { emit actionTriggered(QStringLiteral("toggleMultipleMacDetails:")); });
    mBackupSetSize = new BackupSetSizeView(ground);
    connect(mBackupSetSize, &BackupSetSizeView::infoRequested, this,
            [this] { emit actionTriggered(QStringLiteral("showBackupSetInfo:")); });
    mThrottle = new ThrottleView(ground);
    connect(mThrottle, &ThrottleView::throttleToggled, this, &MainWindow::throttleToggled);
    connect(mThrottle, &ThrottleView::throttleValueChosen, this, &MainWindow::throttleValueChosen);
    connect(mThrottle, &ThrottleView::pauseClicked, this,
            [this] { emit actionTriggered(QStringLiteral("pauseResume:")); });
    auto* accountButtons = new QWidget(ground);
    mUpgrade = button(QStringLiteral("Upgrade"), QStringLiteral("UpgradeButton"), accountButtons);
    mShare = button(QStringLiteral("Share"), QStringLiteral("ShareButton"), accountButtons);
    mTrash = button(QStringLiteral("Trash"), QStringLiteral("TrashButton"), accountButtons);
    auto* buttonRow = new QHBoxLayout(accountButtons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* each : {mUpgrade, mShare, mTrash})
        buttonRow->addWidget(each);
    connect(mContinuousProtection, &QCheckBox::clicked, this, &MainWindow::continuousProtectionToggled);
    connect(mUpgrade, &QPushButton::clicked, this,
            [this] { emit actionTriggered(QStringLiteral("upgradeAccount:")); });
    connect(mShare, &QPushButton::clicked, this, [this] {
        QStringList paths;
        if (const QItemSelectionModel* selection = mRemoteOutline->selectionModel()) {
            for (const QModelIndex& row : selection->selectedRows())
                paths << row.data(RemoteTreeModel::kPathRole).toString();
        }
        emit shareRequested(paths);
    });
    connect(mTrash, &QPushButton::clicked, this,
            [this] { emit actionTriggered(QStringLiteral("onTrash:")); });
    // At least as wide as its texts were drawn for, and wider when the row has room: a long folder
    // name wraps in it and never widens the window.
    auto* multipleComputers = new QWidget(ground);
    multipleComputers->setMinimumWidth(kMultipleComputersWidth);
    multipleComputers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* multipleComputersLayout = new QVBoxLayout(multipleComputers);
    multipleComputersLayout->setContentsMargins(0, 0, 0, 0);
    multipleComputersLayout->addWidget(mMultipleMac);
    multipleComputersLayout->addWidget(mNote);
    return {mContinuousProtection,
            multipleComputers,
            new CollapsibleArea(QStringLiteral("Backup Set"), mBackupSetSize, ground),
            mQuota,
            accountButtons,
            mThrottle};
}

void MainWindow::buildToolBar() {
    auto* toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar->setObjectName(QStringLiteral("MainToolbar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->setMovable(false);
    mToolBarSet = new ToolBarSet(toolBar);
    toolBar->addWidget(mToolBarSet);
    auto* space = new QWidget(toolBar);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar->addWidget(space);
    mLogo = new NorvaneLogoView(toolBar);
    toolBar->addWidget(mLogo);
    addToolBar(Qt::TopToolBarArea, toolBar);
    connect(mToolBarSet, &ToolBarSet::actionTriggered, this, &MainWindow::actionTriggered);
    connect(mLogo, &NorvaneLogoView::clicked, this,
            [this] { emit actionTriggered(QStringLiteral("showWebsite:")); });
}

// The side list of default folders, then the trees above the backup-set table.
QWidget* MainWindow::buildPanes() {
    mMainSplit = new TSThinSplitView(this);
    auto* places = new QWidget(mMainSplit);
    auto* placesLayout = new QVBoxLayout(places);
    placesLayout->setContentsMargins(0, 0, 0, 0);
    mLocalFiles = BackupSetTableViews::makeLocalFilesTable(places);
    placesLayout->addWidget(mLocalFiles, 1);
    connect(mLocalFiles, &TSTableView::deleteBackupSet, this, [this] {
        const QString place = selectedLocalFilesPath();
        if (!place.isEmpty())
            emit localPlaceRemoved(place);
    });
    QPushButton* addFolder =
        button(QStringLiteral("Add Folder"), QStringLiteral("BrowseAndSelectFiles"), places);
    connect(addFolder, &QPushButton::clicked, this,
            [this] { emit actionTriggered(QStringLiteral("BrowseAndSelectFiles:")); });
    placesLayout->addWidget(addFolder);
    auto* holder = new TSSplitViewStatic(Qt::Vertical, mMainSplit);
    mSubSplit = new TSSplitView(Qt::Vertical, holder);
    mSubSplit->addWidget(buildLocalRemoteView());
    mBackupSetTable = BackupSetTableViews::makeBackupSetTable(mSubSplit);
    mSubSplit->addWidget(mBackupSetTable);
    connect(mBackupSetTable, &TSTableView::deleteBackupSet, this, [this] {
        const QStringList paths = selectedBackupSetPaths();
        if (!paths.isEmpty())
            emit backupSetRowsRemoved(paths);
    });
    holder->addWidget(mSubSplit);
    mMainSplit->addWidget(places);
    mMainSplit->addWidget(holder);
    mMainSplit->setSizes({218, 880});
    return mMainSplit;
}

QWidget* MainWindow::buildLocalRemoteView() {
    auto* split = new TSSplitView(Qt::Horizontal);
    mLocalOutline = new TSOutlineView(split);
    mLocalOutline->setObjectName(QStringLiteral("LocalOutline"));
    mLocalOutline->setUniformRowHeights(true);
    mRemoteOutline = new TSOutlineView(split);
    mRemoteOutline->setObjectName(QStringLiteral("RemoteOutline"));
    mRemoteMenu = new RemoteOutlineMenu(mRemoteOutline);
    mRemoteShot = new OutlineShot(this, mRemoteOutline, QStringLiteral("remote-outline"),
                                  RemoteTreeModel::CheckColumn, RemoteTreeModel::NameColumn);
    mLocalShot = new OutlineShot(this, mLocalOutline, QStringLiteral("local-side"),
                                 LocalOutlineModel::kNameColumn, LocalOutlineModel::kNameColumn);
    connect(mRemoteMenu, &RemoteOutlineMenu::actionTriggered, this, &MainWindow::actionTriggered);
    connect(mRemoteMenu, &RemoteOutlineMenu::currentPathChanged, this, &MainWindow::remoteSelectionChanged);
    split->addWidget(mLocalOutline);
    split->addWidget(mRemoteOutline);
    setRemoteColumns(MainWindowState().remoteColumns, QStringLiteral("My Norvane"));
    return split;
}

// The menus' rows are those the controller is told of as selected before any item is chosen; the
// table's Remove goes the way of its delete key.
void MainWindow::buildContextMenus() {
    auto* local = new ItemViewContextMenu(mLocalOutline);
    local->setSource([this](const QModelIndex& row) {
        const QString path =
            row.siblingAtColumn(LocalOutlineModel::kNameColumn).data(LocalOutlineModel::kPathRole).toString();
        emit localSelectionChanged(path);
        return mLocalMenuSource ? mLocalMenuSource(path) : MenuModel();
    });
    connect(local, &ItemViewContextMenu::actionTriggered, this, &MainWindow::actionTriggered);
    auto* backupSet = new ItemViewContextMenu(mBackupSetTable);
    backupSet->setSource([this](const QModelIndex&) {
        backupSetRowsSelected();
        return mBackupSetMenuSource ? mBackupSetMenuSource(selectedBackupSetPaths()) : MenuModel();
    });
    connect(backupSet, &ItemViewContextMenu::actionTriggered, this, [this](const QString& action) {
        if (action != QLatin1String("deleteBackupSet:")) {
            emit actionTriggered(action);
            return;
        }
        const QStringList paths = selectedBackupSetPaths();
        if (!paths.isEmpty())
            emit backupSetRowsRemoved(paths);
    });
}

void MainWindow::setLocalMenuSources(LocalMenuSource local, BackupSetMenuSource backupSet) {
    mLocalMenuSource = std::move(local);
    mBackupSetMenuSource = std::move(backupSet);
}

QStringList MainWindow::selectedBackupSetPaths() const {
    QStringList paths;
    if (const QItemSelectionModel* selection = mBackupSetTable->selectionModel())
        for (const QModelIndex& row : selection->selectedRows(BackupSetTableModel::kPathColumn))
            paths << row.data().toString();
    return paths;
}

void MainWindow::setRemoteColumns(const QStringList& identifiers, const QString& rootTitle) {
    mRemoteColumnIds = identifiers;
    mRemoteRootTitle = rootTitle;
    mRemoteOutline->setToolTip(rootTitle);
    applyRemoteColumns();
}

// The model's columns in their order; a column the account does not have is hidden.
void MainWindow::applyRemoteColumns() {
    if (!mRemoteTree)
        return;
    static const QStringList kModelColumns{
        QStringLiteral("RemoteExpandableColumn"), QStringLiteral("RemoteNameColumn"),
        QStringLiteral("RemoteFileVersion"), QStringLiteral("RemoteSizeColumn"),
        QStringLiteral("RemoteDateColumn")};
    QStringList titles;
    for (int column = 0; column < kModelColumns.size(); ++column) {
        const bool shown = mRemoteColumnIds.contains(kModelColumns.at(column));
        titles << (shown ? columnTitle(kModelColumns.at(column), mRemoteRootTitle) : QString());
        mRemoteOutline->setColumnHidden(column, !shown);
    }
    mRemoteTree->setColumnTitles(titles);
}

void MainWindow::showRemoteTree(RemoteTreeModel& model) {
    mRemoteTree = &model;
    model.setIconSource(std::make_shared<BrowserIcons>());
    mRemoteOutline->setModel(&model);
    // The model remembers the open rows, so that a refreshed folder opens them again.
    connect(mRemoteOutline, &QTreeView::expanded, &model,
            [&model](const QModelIndex& row) { model.setExpanded(row, true); });
    connect(mRemoteOutline, &QTreeView::collapsed, &model,
            [&model](const QModelIndex& row) { model.setExpanded(row, false); });
    connect(&model, &RemoteTreeModel::expandRequested, mRemoteOutline, &QTreeView::expand);
    // A refusal comes while the view is still opening the row: the row closes once it is open,
    // unless the tree was listed anew meanwhile.
    connect(&model, &RemoteTreeModel::collapseRequested, mRemoteOutline, [this](const QModelIndex& row) {
        QMetaObject::invokeMethod(
            mRemoteOutline, [this, row = QPersistentModelIndex(row)] { mRemoteOutline->collapse(row); },
            Qt::QueuedConnection);
    });
    // The tree's column holds only the disclosure and the check box; the names want the room.
    mRemoteOutline->header()->resizeSection(RemoteTreeModel::CheckColumn, kCheckColumnWidth);
    mRemoteOutline->header()->resizeSection(RemoteTreeModel::NameColumn, kNameColumnWidth);
    mRemoteMenu->followModel();
    mRemoteShot->followModel(&model);
    applyRemoteColumns();
}

void MainWindow::setRemoteMenuSource(RemoteOutlineMenu::Source source) {
    mRemoteMenu->setSource(std::move(source));
}

// Window-modal, so that nothing of the window is asked while the server answers. Most waits end
// only with the answer and have no button; a wait the user may end has a Cancel, which asks the
// controller for the state's action. The sheet is titled with its text, as a window of its own.
void MainWindow::renderRemoteBusySheet(const QString& title, const QString& detail,
                                       const QString& cancelAction) {
    if (title.isEmpty()) {
        closeRemoteBusySheet();
        return;
    }
    if (!mRemoteBusySheet) {
        mRemoteBusySheet = new QProgressDialog(this);
        mRemoteBusySheet->setObjectName(QStringLiteral("RemoteBusySheet"));
        mRemoteBusySheet->setWindowModality(Qt::WindowModal);
        mRemoteBusySheet->setCancelButton(nullptr);
        mRemoteBusySheet->setRange(0, 0);
        mRemoteBusySheet->setMinimumDuration(0);
        mRemoteBusySheet->setAutoClose(false);
        mRemoteBusySheet->setAutoReset(false);
        connect(mRemoteBusySheet, &QProgressDialog::canceled, this, [this] {
            if (!mRemoteBusyCancelAction.isEmpty())
                emit actionTriggered(mRemoteBusyCancelAction);
        });
    }
    const QString label = detail.isEmpty() ? title : title + "\n" + detail;
    const bool changed = !mRemoteBusySheet->isVisible() || mRemoteBusySheet->labelText() != label ||
                         mRemoteBusyCancelAction != cancelAction;
    if (cancelAction.isEmpty() != mRemoteBusyCancelAction.isEmpty())
        mRemoteBusySheet->setCancelButton(
            cancelAction.isEmpty() ? nullptr
                                   : button(QStringLiteral("Cancel"), QStringLiteral("Cancel"), nullptr));
    mRemoteBusyCancelAction = cancelAction;
    mRemoteBusySheet->setLabelText(label);
    mRemoteBusySheet->setWindowTitle(title);
    if (!isVisible())
        return;
    mRemoteBusySheet->show();
    if (changed)
        WindowShots::saveShowing(mRemoteBusySheet, QStringLiteral("busy-sheet"));
}

// The sheet goes with its native window, not merely hidden. A sheet that goes the moment it came,
// as a quick listing's does, can be given the focus by the window manager after it went: the
// toolkit then keeps sending the user's keys to the hidden sheet, and the arrows no longer open
// the account's folders. A window that is destroyed gives that focus up.
void MainWindow::closeRemoteBusySheet() {
    if (!mRemoteBusySheet)
        return;
    const bool wasActive = mRemoteBusySheet->isActiveWindow();
    mRemoteBusySheet->hide();
    mRemoteBusySheet->deleteLater();
    mRemoteBusySheet = nullptr;
    mRemoteBusyCancelAction.clear();
    if (wasActive && isVisible())
        activateWindow();
}

// Local items drop on the account's tree to be backed up, the account's items on the local tree or
// the local files table to be restored. A restore dropped beside the rows of either goes to the
// local files table's selected row.
void MainWindow::attachDrops(DropOperation& operation) {
    const auto selectedPath = [this] { return selectedLocalFilesPath(); };
    new ItemViewDragSource(mLocalOutline, DraggedPaths::Source::LocalTree);
    auto* localTree = new ItemViewDropTarget(mLocalOutline, DropOperation::Target::LocalTree, operation);
    localTree->setFolderWithoutItem(selectedPath);
    auto* localTable = new ItemViewDropTarget(mLocalFiles, DropOperation::Target::LocalTable, operation);
    localTable->setFolderWithoutItem(selectedPath);
    new ItemViewDragSource(mRemoteOutline, DraggedPaths::Source::RemoteTree);
    new ItemViewDropTarget(mRemoteOutline, DropOperation::Target::RemoteTree, operation);
}

QString MainWindow::selectedLocalFilesPath() const {
    const QItemSelectionModel* selection = mLocalFiles->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QString() : rows.first().data(LocalFilesTableModel::kPathRole).toString();
}

void MainWindow::showTables(BackupSetTableModel& backupSet, LocalFilesTableModel& localFiles) {
    BackupSetTableViews::showBackupSet(*mBackupSetTable, backupSet);
    BackupSetTableViews::showLocalFiles(*mLocalFiles, localFiles);
    // A place added while the window shows is where the user clicks next; one removed is gone.
    const auto placesChanged = [this] {
        if (isVisible())
            WindowShots::saveShowing(this, QStringLiteral("main-window"));
    };
    connect(&localFiles, &QAbstractItemModel::rowsInserted, this, placesChanged);
    connect(&localFiles, &QAbstractItemModel::rowsRemoved, this, placesChanged);
    mLocalShot->followTable(mBackupSetTable);
    connect(mLocalFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::placeSelectionChanged, Qt::UniqueConnection);
    connect(mBackupSetTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::backupSetRowsSelected, Qt::UniqueConnection);
}

void MainWindow::backupSetRowsSelected() {
    const QStringList paths = selectedBackupSetPaths();
    emit backupSetSelectionChanged(paths.size() == 1 ? paths.first() : QString());
}

void MainWindow::placeSelectionChanged() {
    const QString place = selectedLocalFilesPath();
    if (!place.isEmpty())
        emit localPlaceSelected(place);
}

void MainWindow::showLocalTree(LocalOutlineModel& model) {
    auto icons = std::make_shared<QFileIconProvider>();
    model.setIconSource([icons](const QString& path) { return icons->icon(QFileInfo(path)); });
    mLocalOutline->setModel(&model);
    mLocalShot->followModel(&model);
    connect(mLocalOutline->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                emit localSelectionChanged(current.siblingAtColumn(LocalOutlineModel::kNameColumn)
                                               .data(LocalOutlineModel::kPathRole)
                                               .toString());
            });
    // The outline remembers the open rows, so that a rebuilt tree opens them again.
    connect(mLocalOutline, &QTreeView::expanded, &model,
            [&model](const QModelIndex& row) { model.setExpanded(row, true); });
    connect(mLocalOutline, &QTreeView::collapsed, &model,
            [&model](const QModelIndex& row) { model.setExpanded(row, false); });
    connect(&model, &LocalOutlineModel::expandRequested, mLocalOutline, &QTreeView::expand);
    mLocalOutline->header()->setSectionResizeMode(LocalOutlineModel::kNameColumn, QHeaderView::Stretch);
    mLocalOutline->header()->setStretchLastSection(false);
}

void MainWindow::render(const MainWindowState& state) {
    setWindowTitle(state.title);
    mToolBarSet->render(state.toolbarItems);
    mLogo->setBrandA(state.brandA);
    mUpgrade->setToolTip(state.upgradeToolTip);
    mShare->setVisible(state.shareButtonVisible);
    mTrash->setVisible(state.trashButtonVisible);
    mContinuousProtection->setChecked(state.continuousProtectionChecked);
    mNote->setText(state.multipleComputerNote);
    // A change of the computer's folder, or of the area's folding, is kept as a shot, for the
    // choice to be looked at after.
    const bool areaChanged = mMultipleMacFolder != state.multipleMacMessage.folder ||
                             mMultipleMacCollapsed != state.multipleMacDetailsHidden;
    mMultipleMacFolder = state.multipleMacMessage.folder;
    mMultipleMacCollapsed = state.multipleMacDetailsHidden;
    mMultipleMac->render(state.multipleMacMessage);
    mMultipleMac->setCollapsed(state.multipleMacDetailsHidden);
    if (areaChanged && isVisible())
        WindowShots::saveShowing(this, QStringLiteral("main-window multiple-computers"));
    mQuota->render(state);
    const bool sizeChanged = mBackupSetSizeText != state.backupSetSizeText;
    mBackupSetSizeText = state.backupSetSizeText;
    mBackupSetSize->render(state);
    if (sizeChanged && isVisible())
        WindowShots::saveShowing(this, QStringLiteral("main-window"));
    mThrottle->render(state);
    setRemoteColumns(state.remoteColumns, state.remoteRootTitle);
    renderNextSchedule(state.nextScheduleMessage);
    if (state.visible && !isVisible())
        showDrawingLater();
    renderRemoteBusySheet(state.remoteBusySheet, state.remoteBusyDetail, state.remoteBusyCancelAction);
    if (!state.visible && isVisible())
        hide();
}

// The turn that opens the window has filled it, and its first drawing is the longest of its life:
// both in one turn would keep the window thread from the user twice as long, so the window is
// drawn in a turn of its own, once the window thread has answered what else is waiting.
void MainWindow::showDrawingLater() {
    setUpdatesEnabled(false);
    QTimer::singleShot(1, this, [this] {
        setUpdatesEnabled(true);
        if (!isVisible())
            return;
        repaint();
        // The shots held while it was not drawn are taken now.
        WindowShots::saveShowing(this, QStringLiteral("main-window"));
    });
    show();
}

// A new time, or the backup set's new size, is kept as a shot, for what the window says after a run
// to be looked at.
void MainWindow::renderNextSchedule(const QString& message) {
    const QLabel* shown = mScheduleMessage->scrollingTextview();
    const bool changed = !shown || shown->text() != message;
    mScheduleMessage->setMessage(message);
    if (changed && isVisible())
        WindowShots::saveShowing(this, QStringLiteral("main-window"));
}

// The progress window follows the main window into and out of the dock.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized())
        emit minimised();
    else
        emit restored();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("main-window"));
}

// A window of another size has its controls elsewhere: the places where a user clicks are kept
// anew.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible())
        WindowShots::saveShowing(this, QStringLiteral("main-window"));
}

namespace {

// The keys of the menu commands, as the desktop's programs answer them.
QKeySequence shortcutOf(const QString& tag) {
    if (tag == QLatin1String("showPreferencesWindow:"))
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    if (tag == QLatin1String("terminate:"))
        return QKeySequence(QKeySequence::Quit);
    return tag == QLatin1String("showSearchPanel:") ? QKeySequence(QKeySequence::Find) : QKeySequence();
}

} // namespace

void MainWindow::renderMenus(const QList<MenuSection>& menus) {
    qDeleteAll(menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menuBar()->clear();
    for (const MenuSection& section : menus) {
        QMenu* menu = menuBar()->addMenu(section.title);
        // The open menu is a window of its own, found by its title.
        menu->setWindowTitle(section.title);
        connect(menu, &QMenu::aboutToShow, menu,
                [menu] { WindowShots::saveShowing(menu, QStringLiteral("menu ") + menu->title()); });
        for (const MenuItemModel& item : section.items) {
            if (item.tag == kMenuSeparator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(item.title);
            action->setObjectName(item.tag);
            action->setShortcut(shortcutOf(item.tag));
            action->setEnabled(item.enabled);
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            connect(action, &QAction::triggered, this, [this, tag = item.tag] { emit actionTriggered(tag); });
        }
    }
}

// The window stays: whether the application quits is asked first.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}
