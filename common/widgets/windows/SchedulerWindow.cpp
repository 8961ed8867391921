/*
 * Shows a scheduler controller's items in a sortable table and turns toolbar, double-click and
 * header actions into controller calls. Nothing is changed in the window itself: the controller
 * answers with signals, and those refill the table, show a box or notice, or open and hide the
 * edit sheet. The window reports its own visibility back to the controller on show, hide, close
 * and destruction. Its frame is written to the preference file on close and read back during
 * construction, under a key that depends on the controller's variant.
 */
#include "SchedulerWindow.h"

#include "DictionaryFile.h"
#include "KitImages.h"
#include "LogViewerWindow.h"
#include "ScheduleEditSheet.h"
#include "SchedulerTableModel.h"
#include "ScreenPlacement.h"
#include "TSGradientSelectionTableView.h"
#include "TSLocalizedString.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// One toolbar button. The identifier becomes the action's object name, by which
// connectController() finds it again, so a changed identifier must be changed there too.
struct ToolbarItem {
    const char* identifier;
    const char* label;
    const char* image;
};

// Kept apart from the array because only the Application variant gets this button, placed before
// the others.
constexpr ToolbarItem kNewItem = {"NewItem", "New", "schedule_new"};
constexpr ToolbarItem kToolbarItems[] = {
    {"EditItem", "Edit", "schedule_edit"},
    {"ImmediateItem", "Immediate", "schedule_immidiate"},
    {"RefreshItem", "Refresh", "schedule_refresh"},
    {"StopTransferItem", "Stop Transfer", "schedule_stop_transfer"},
    {"DeleteItem", "Delete", "schedule_delete"},
};

// The rectangle as the preference file keeps window frames: "x y width height".
QString frameText(const QRect& frame) {
    return QString("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// X places windows in 16-bit coordinates: a larger number was never a frame of a screen, and
// could not even be added to another without overflowing.
constexpr int kLargestCoordinate = 32767;

// Reads what frameText() wrote. "100 50 760 360" gives a rectangle at 100,50 of size 760 by 360.
// Too few or too many parts, a part that is no integer, a coordinate of 32768 or a width of 0 give
// none, so a damaged preference is treated like a missing one.
std::optional<QRect> frameFromText(const QString& text) {
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    QList<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        values.append(part.toInt(&ok));
        if (!ok || std::abs(values.last()) > kLargestCoordinate)
            return std::nullopt;
    }
    // Only the size must be positive. A negative x or y is accepted, since a screen can lie left
    // of or above the primary one.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString preferenceFile() {
    return NorvaneSchedulerController::pathForApplicationFile(
        NorvaneSchedulerController::kApplicationPreferenceFile);
}

} // namespace

// The order of the steps matters. buildNotice() adds to the central widget's layout that
// buildTable() makes, and connectController() needs the toolbar's actions, the table and the
// sheet. The controller is held by reference and must outlive the window, whose destructor still
// calls it.
SchedulerWindow::SchedulerWindow(NorvaneSchedulerController& controller, QWidget* parent)
    : QMainWindow(parent), mController(controller) {
    setObjectName("schedulerSummaryWindow");
    setWindowTitle(controller.variant() == NorvaneSchedulerController::Variant::Monitor ? "Scheduler"
                                                                                        : "Scheduled Jobs");
    buildToolbar();
    buildTable();
    buildNotice();
    mSheet = new ScheduleEditSheet(controller, this);
    connectController();
    resize(760, 360);
    restoreFrame();
    showSchedules();
}

// Once this destructor has run, the base class no longer reaches the overridden hideEvent(), so
// the controller is told here that the window is gone.
SchedulerWindow::~SchedulerWindow() {
    mController.setWindowVisible(false);
}

// The two variants use different keys, so the frame of one never overwrites that of the other,
// even in the same preference file.
QString SchedulerWindow::frameKey(NorvaneSchedulerController::Variant variant) {
    return variant == NorvaneSchedulerController::Variant::Monitor
               ? QStringLiteral("NSWindow Frame schedulerSummaryWindow")
               : QStringLiteral("MgSchWindowPosition");
}

void SchedulerWindow::buildToolbar() {
    mToolbar = addToolBar("Norvane Scheduler Toolbar Identifier");
    mToolbar->setObjectName("Norvane Scheduler Toolbar Identifier");
    mToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mToolbar->setMovable(false);
    // The application's window makes schedules of its logged-in account too.
    if (mController.variant() == NorvaneSchedulerController::Variant::Application)
        addToolbarItem(kNewItem.identifier, kNewItem.label, kNewItem.image);
    for (const ToolbarItem& item : kToolbarItems)
        addToolbarItem(item.identifier, item.label, item.image);
}

// The label is what the user sees, while the object name is what connectController() searches for.
void SchedulerWindow::addToolbarItem(const char* identifier, const char* label, const char* image) {
    QAction* action = mToolbar->addAction(QIcon(QPixmap::fromImage(KitImages::imageNamed(image))), label);
    action->setObjectName(identifier);
}

// The view shows the sorting proxy and not the model itself, so a row number of the view must be
// mapped before it is used on mModel, as selectedItem() does.
void SchedulerWindow::buildTable() {
    mModel = new SchedulerTableModel(this);
    mSorted = new QSortFilterProxyModel(this);
    mSorted->setSourceModel(mModel);
    mSorted->setSortRole(SchedulerTableModel::SortRole);
    mTable = new TSGradientSelectionTableView("selectionGradientBlue", "selectionGradientGrey", this);
    mTable->setObjectName("schedulerSummaryTV");
    mTable->setModel(mSorted);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current section. Column -1 undoes that and
    // leaves the items in the model's own order until the user clicks a header.
    mTable->sortByColumn(-1, Qt::AscendingOrder);
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setStretchLastSection(true);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(mTable);
    setCentralWidget(central);
}

// Puts the notice below the table in the column layout. It starts hidden, is filled and shown by
// showNotice(), and goes away when its OK button is clicked.
void SchedulerWindow::buildNotice() {
    mNotice = new QWidget(centralWidget());
    mNotice->setObjectName("mBackupInProgressAlertMessageSchedulerWindow");
    auto* row = new QHBoxLayout(mNotice);
    auto* icon = new QLabel(mNotice);
    icon->setPixmap(QPixmap::fromImage(KitImages::imageNamed("MiniLogo")));
    mNoticeText = new QLabel(mNotice);
    mNoticeText->setWordWrap(true);
    auto* ok = new QPushButton("OK", mNotice);
    row->addWidget(icon);
    row->addWidget(mNoticeText, 1);
    row->addWidget(ok);
    // The cast relies on buildTable() having given the central widget a QVBoxLayout.
    static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(mNotice);
    mNotice->hide();
    connect(ok, &QPushButton::clicked, mNotice, &QWidget::hide);
}

// Choices that concern an item pass selectedItem() on even when it is none, so the controller is
// also called with nothing selected and decides what that means.
void SchedulerWindow::connectController() {
    using C = NorvaneSchedulerController;
    const auto action = [this](const char* name) { return mToolbar->findChild<QAction*>(name); };
    // This lookup is null in the Monitor variant, which has no New button. The other actions are
    // added for both variants and are connected without a check.
    if (QAction* newItem = action("NewItem"))
        connect(newItem, &QAction::triggered, &mController, &C::newSchedule);
    connect(action("EditItem"), &QAction::triggered, this,
            [this] { mController.editSchedule(selectedItem()); });
    connect(action("ImmediateItem"), &QAction::triggered, this,
            [this] { mController.ImmidiatelyRunSchedule(selectedItem()); });
    connect(action("RefreshItem"), &QAction::triggered, &mController, &C::ReloadSchedules);
    connect(action("StopTransferItem"), &QAction::triggered, this,
            [this] { mController.stopRunningSchedule(selectedItem()); });
    // The controller takes a list here: one item when a row is selected, an empty list otherwise.
    connect(action("DeleteItem"), &QAction::triggered, this, [this] {
        const std::optional<NorvaneScheduleItem> item = selectedItem();
        mController.deleteSchedule(item ? QList<NorvaneScheduleItem>{*item} : QList<NorvaneScheduleItem>{});
    });
    connect(mTable, &QAbstractItemView::doubleClicked, this,
            [this] { mController.editSchedule(selectedItem()); });
    // A click on a header reloads the schedules in addition to the sorting that the table does
    // itself.
    connect(mTable->horizontalHeader(), &QHeaderView::sectionClicked, &mController, &C::ReloadSchedules);
    connect(&mController, &C::schedulesChanged, this, &SchedulerWindow::showSchedules);
    connect(&mController, &C::alertRequested, this, &SchedulerWindow::showAlert);
    connect(&mController, &C::noticeRequested, this, &SchedulerWindow::showNotice);
    connect(&mController, &C::questionAsked, this, &SchedulerWindow::ask);
    connect(&mController, &C::sheetRequested, this, &SchedulerWindow::openSheet);
    connect(&mController, &C::sheetClosed, mSheet, &QDialog::hide);
    // The log viewer is hidden separately because closing this window does not pass through the
    // viewer's own hide.
    connect(&mController, &C::allWindowsClosed, this, [this] {
        if (mLogViewer)
            mLogViewer->hide();
        close();
    });
}

// Maps the selected row back through the proxy. If sorting shows the model's third item at the
// top, view row 0 becomes model row 2 and that item is returned.
std::optional<NorvaneScheduleItem> SchedulerWindow::selectedItem() const {
    const QModelIndexList rows = mTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return mModel->itemAt(mSorted->mapToSource(rows.first()).row());
}

void SchedulerWindow::openLogViewerForFile(const QString& path) {
    if (mLogViewer == nullptr) {
        mLogViewer = new LogViewerWindow(this);
        mLogViewer->setObjectName("logViewerWindow");
    }
    mLogViewer->openLogViewerForFile(path);
}

// Refills the table and selects the same row position as before, not the same item. With row 4
// selected and only three rows left, nothing is selected again.
void SchedulerWindow::showSchedules() {
    const QModelIndexList rows = mTable->selectionModel()->selectedRows();
    const int selectedRow = rows.isEmpty() ? -1 : rows.first().row();
    mModel->setItems(mController.configuredSchedules());
    mTable->resizeColumnsToContents();
    if (selectedRow >= 0 && selectedRow < mSorted->rowCount())
        mTable->selectRow(selectedRow);
}

// An alert that arrives while the window is not visible is dropped here. The box is opened without
// blocking and deletes itself when closed.
void SchedulerWindow::showAlert(const QString& title, const QString& text) {
    if (!isVisible())
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("schedulerAlert");
    box->open();
}

void SchedulerWindow::showNotice(const QString& title, const QString& text) {
    if (!isVisible())
        return;
    // Title and text are escaped because the label is given markup. The two-argument arg() fills
    // both places in one pass, so a "%2" inside the title is not replaced by the text.
    mNoticeText->setText(QString("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    mNotice->show();
}

// Unlike alerts and notices, a question is asked whether or not the window is visible, because the
// controller is waiting for confirm().
void SchedulerWindow::ask(NorvaneSchedulerController::Question question, const QString& text,
                          const QString& proceed, const QString& cancel, bool proceedIsDefault) {
    auto* box = new QMessageBox(QMessageBox::Question, TSLocalizedString("ApplicationName"), text,
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("schedulerQuestion");
    QPushButton* yes = box->addButton(proceed, QMessageBox::AcceptRole);
    QPushButton* no = box->addButton(cancel, QMessageBox::RejectRole);
    box->setDefaultButton(proceedIsDefault ? yes : no);
    // finished comes for a button as well as for Escape or closing the box. Anything but the
    // proceed button counts as a refusal, so the controller gets an answer either way.
    connect(box, &QMessageBox::finished, this,
            [this, box, yes, question] { mController.confirm(question, box->clickedButton() == yes); });
    box->open();
}

// The sheet is rendered first, so that it opens with the controller's present state and not with
// that of its last use.
void SchedulerWindow::openSheet() {
    mSheet->render();
    mSheet->open();
}

void SchedulerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    mController.setWindowVisible(true);
}

void SchedulerWindow::hideEvent(QHideEvent* event) {
    mController.setWindowVisible(false);
    QMainWindow::hideEvent(event);
}

// An edit in progress is cancelled first, so the controller is not left editing a schedule without
// a window. The frame is saved before the base class handles the event.
void SchedulerWindow::closeEvent(QCloseEvent* event) {
    if (mController.isEditingSchedule())
        mController.cancelSchedulerEditWindow();
    mController.setWindowVisible(false);
    saveFrame();
    QMainWindow::closeEvent(event);
}

// Stores the geometry without the window manager's decoration. The callback returns true only when
// it has changed the values, and false when the stored text already equals the present frame.
void SchedulerWindow::saveFrame() const {
    const QString frame = frameText(geometry());
    const QString key = frameKey(mController.variant());
    DictionaryFile(preferenceFile()).change([&frame, &key](QVariantMap& values) {
        if (values.value(key).toString() == frame)
            return false;
        values.insert(key, frame);
        return true;
    });
}

// A key that is missing or does not parse reaches the placement as no frame, in place of a made-up
// rectangle.
void SchedulerWindow::restoreFrame() {
    ScreenPlacement::place(
        this, frameFromText(
                  DictionaryFile(preferenceFile()).read().value(frameKey(mController.variant())).toString()));
}
