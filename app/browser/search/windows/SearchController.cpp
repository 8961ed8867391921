/*
 * Shows the search panel as a window-modal dialog and passes the user's clicks to SearchPanel.
 * Control goes round in a loop: a control calls an operation of the panel, the panel emits
 * stateChanged, and render() brings the widgets, and the dialog's own visibility, in line with the
 * state. Ticks and the count line also arrive directly from the model's signals. Deleting and
 * emptying the trash first ask in a message box that does not block; the answer comes back through
 * its finished signal.
 */
#include "SearchController.h"

#include "BrowserIcons.h"
#include "SearchPanelShot.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// Keeps a reference to the panel, which must outlive the dialog, as the connected lambdas use it
// too.
SearchController::SearchController(SearchPanel& panel, const QString& applicationName, QWidget* parent)
    : QDialog(parent), mPanel(panel), mApplicationName(applicationName) {
    // Set before the table gets the model, because setIconSource() does not tell views to repaint.
    panel.model().setIconSource(std::make_shared<BrowserIcons>());
    setObjectName(QStringLiteral("Search"));
    setWindowTitle(QStringLiteral("Search"));
    setWindowModality(Qt::WindowModal);
    resize(760, 480);
    // The controls must exist first: the connections below and render() use their pointers.
    buildControls();
    buildActions();
    connect(&panel, &SearchPanel::stateChanged, this, &SearchController::render);
    connect(&panel.model(), &SearchResultsModel::countLineChanged, mCount, &QLabel::setText);
    connect(&panel.model(), &SearchResultsModel::selectionStateChanged, this,
            &SearchController::renderSelection);
    sizeColumns();
    new SearchPanelShot(this, mTable, panel);
    // Brings the widgets in line with the state the panel already has, without waiting for its
    // next change.
    render(panel.state());
}

void SearchController::buildControls() {
    mSearchField = new QLineEdit(this);
    mSearchField->setObjectName(QStringLiteral("searchField"));
    mSearchField->setPlaceholderText(QStringLiteral("File or folder name"));
    mRecentMenu = new QMenu(this);
    mRecentButton = new QToolButton(this);
    mRecentButton->setText(QStringLiteral("Recent"));
    mRecentButton->setMenu(mRecentMenu);
    mRecentButton->setPopupMode(QToolButton::InstantPopup);
    mSearchButton = new QPushButton(this);
    mSearchButton->setObjectName(QStringLiteral("searchButton"));
    mSearchButton->setDefault(true);
    mIgnoreCase = new QCheckBox(QStringLiteral("Ignore case"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(mSearchField, 1);
    top->addWidget(mRecentButton);
    top->addWidget(mSearchButton);
    top->addWidget(mIgnoreCase);

    mHeading = new QLabel(this);
    mSearchingIn = new QLabel(this);
    mProgress = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, as the number of hits is not known ahead.
    mProgress->setRange(0, 0);
    mProgress->setMaximumHeight(8);
    mProgress->setTextVisible(false);

    mTable = new QTableView(this);
    mTable->setObjectName(QStringLiteral("searchTable"));
    mTable->setModel(&mPanel.model());
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The highlighted row and the ticked rows are separate: one row at most is highlighted, while
    // the actions work on the ticks.
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setStretchLastSection(true);
    // With this policy a right click becomes customContextMenuRequested, with a position in the
    // viewport's coordinates.
    mTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mTable, &QWidget::customContextMenuRequested, this, &SearchController::showContextMenu);
    // Adding or dropping the version column resets the model, so the widths are set again.
    // Connected after setModel(), this runs once the table has handled the reset itself.
    connect(&mPanel.model(), &QAbstractItemModel::modelReset, this, &SearchController::sizeColumns);

    mSelectAll = new QCheckBox(QStringLiteral("Select all"), this);
    mCount = new QLabel(this);
    mCount->setObjectName(QStringLiteral("countTextField"));
    mDelete = new QPushButton(this);
    mRestore = new QPushButton(QStringLiteral("Restore"), this);
    mMoveBack = new QPushButton(QStringLiteral("Move to Original Location"), this);
    mEmptyTrash = new QPushButton(QStringLiteral("Empty Trash"), this);
    mDone = new QPushButton(QStringLiteral("Done"), this);
    mClose = new QPushButton(QStringLiteral("Close"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(mSelectAll);
    bottom->addWidget(mCount, 1);
    for (QPushButton* button : {mDelete, mRestore, mMoveBack, mEmptyTrash, mClose, mDone})
        bottom->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mHeading);
    layout->addWidget(mSearchingIn);
    layout->addWidget(mProgress);
    layout->addWidget(mTable, 1);
    layout->addLayout(bottom);
}

void SearchController::buildActions() {
    // Return in the field reaches the default button, the search button: the field takes no action
    // of its own, since the button's second press would stop the search the first one started.
    connect(mSearchButton, &QPushButton::clicked, this,
            [this] { mPanel.performSearch(mSearchField->text()); });
    // Uses clicked, which Qt emits for the user's clicks and not for setChecked(); render() can
    // thus set the box without calling the panel back. The same holds for the box below.
    connect(mIgnoreCase, &QCheckBox::clicked, this, [this](bool checked) { mPanel.setIgnoreCase(checked); });
    connect(mSelectAll, &QCheckBox::clicked, this, [this](bool checked) { mPanel.selectAll(checked); });
    connect(mDelete, &QPushButton::clicked, this, [this] { request(SearchPanel::Action::Kind::Delete); });
    connect(mRestore, &QPushButton::clicked, this, [this] { request(SearchPanel::Action::Kind::Restore); });
    connect(mMoveBack, &QPushButton::clicked, this, [this] { request(SearchPanel::Action::Kind::MoveBack); });
    connect(mEmptyTrash, &QPushButton::clicked, this, &SearchController::confirmEmptyTrash);
    connect(mDone, &QPushButton::clicked, this, [this] { mPanel.done(); });
    connect(mClose, &QPushButton::clicked, this, [this] { mPanel.closePanel(); });
}

// Applies the whole state each time rather than the differences, so it can run at any moment and
// repeatedly.
void SearchController::render(const SearchPanelState& state) {
    // Setting the text again would move the cursor to the end and drop the selection and undo
    // history, so an equal text is left alone.
    if (mSearchField->text() != state.searchText)
        mSearchField->setText(state.searchText);
    mSearchField->setEnabled(!state.searching);
    mSearchButton->setText(state.searchButtonTitle);
    mIgnoreCase->setVisible(state.showIgnoreCase);
    mIgnoreCase->setChecked(state.ignoreCase);
    mHeading->setText(state.heading);
    mHeading->setVisible(!state.heading.isEmpty());
    mSearchingIn->setText(state.searchingIn);
    mSearchingIn->setVisible(!state.searchingIn.isEmpty());
    mProgress->setVisible(state.searching);
    mDelete->setText(state.deleteButtonTitle);
    mDelete->setToolTip(state.deleteToolTip);
    mMoveBack->setVisible(state.showTrashButtons);
    mEmptyTrash->setVisible(state.showTrashButtons);
    // The search button is left out since it stops a running search, and Done since it may end
    // one. The check boxes in the table are locked by the model's setChecksEditable(). The casts
    // give the list one element type, which the loop needs.
    for (QWidget* control :
         {static_cast<QWidget*>(mDelete), static_cast<QWidget*>(mRestore), static_cast<QWidget*>(mMoveBack),
          static_cast<QWidget*>(mEmptyTrash), static_cast<QWidget*>(mClose),
          static_cast<QWidget*>(mSelectAll), static_cast<QWidget*>(mRecentButton)})
        control->setEnabled(!state.searching);
    mCount->setText(mPanel.model().countLine());
    rebuildRecentMenu(state.recentSearches);
    renderSelection(mPanel.model().selectionState());
    if (!state.alert.isEmpty())
        showAlert(state.alert);
    // Compares with the real visibility, so a repeated state neither reopens nor hides twice.
    // open() returns at once and the dialog stays modal to its parent window.
    if (state.visible && !isVisible())
        open();
    else if (!state.visible && isVisible())
        hide();
}

// The path takes the room an Orka account's version column leaves it.
void SearchController::sizeColumns() {
    const SearchResultsModel& model = mPanel.model();
    // The widths before Date add up to 513 in the classic layout (24 + 24 + 355 + 110) and 514 for
    // Orka (24 + 24 + 76 + 280 + 110). Date comes last and stretches over the rest.
    for (int column = 0; column < model.columnCount(); ++column) {
        switch (model.columnKind(column)) {
        case SearchResultsModel::Column::Checkbox:
        case SearchResultsModel::Column::Icon:
            mTable->setColumnWidth(column, 24);
            break;
        case SearchResultsModel::Column::Version:
            mTable->setColumnWidth(column, 76);
            break;
        case SearchResultsModel::Column::Path:
            // More than 5 columns means the version column is present.
            mTable->setColumnWidth(column, model.columnCount() > 5 ? 280 : 355);
            break;
        case SearchResultsModel::Column::Size:
        case SearchResultsModel::Column::Date:
            mTable->setColumnWidth(column, 110);
            break;
        }
    }
}

// Runs at every render. clear() deletes the actions the menu owns, so the entries do not pile up.
void SearchController::rebuildRecentMenu(const QStringList& recent) {
    mRecentMenu->clear();
    // The text is captured by value, because the list it comes from may be gone when the entry is
    // chosen.
    for (const QString& text : recent)
        mRecentMenu->addAction(text, this, [this, text] { mPanel.chooseRecent(text); });
    mRecentMenu->addSeparator();
    mRecentMenu->addAction(QStringLiteral("Clear Recent Searches"), this, [this] { mPanel.clearRecent(); });
}

void SearchController::renderSelection(SearchResultsModel::SelectionState selection) {
    const Qt::CheckState state = selection == SearchResultsModel::SelectionState::Select ? Qt::Checked
                                 : selection == SearchResultsModel::SelectionState::Mixed
                                     ? Qt::PartiallyChecked
                                     : Qt::Unchecked;
    // Does not emit clicked, so showing the model's selection does not come back as a selectAll()
    // call.
    mSelectAll->setCheckState(state);
}

// Restore and move back go ahead at once; a delete waits for the user's answer. Without an action
// there is nothing to do, as the panel raises the alert itself.
void SearchController::request(SearchPanel::Action::Kind kind) {
    const std::optional<SearchPanel::Action> action = mPanel.actionOnTicked(kind);
    if (!action)
        return;
    if (kind == SearchPanel::Action::Kind::Delete)
        confirmDelete(*action);
    else
        mPanel.confirmAction(*action);
}

void SearchController::confirmDelete(const SearchPanel::Action& action) {
    auto* question = new QMessageBox(QMessageBox::Question, mApplicationName,
                                     QStringLiteral("Are you sure you wish to delete the selected file(s)?"),
                                     QMessageBox::No | QMessageBox::Yes, this);
    // Return on the open question therefore answers No.
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The action is copied into the lambda, so a Yes applies to the paths and the trash mode read
    // when Delete was pressed, even if ticks change while the question is open.
    connect(question, &QMessageBox::finished, this, [this, action](int answer) {
        if (answer == QMessageBox::Yes)
            mPanel.confirmAction(action);
    });
    question->open();
}

// Takes no action value, unlike confirmDelete(), as emptying the trash does not depend on the
// ticked rows.
void SearchController::confirmEmptyTrash() {
    auto* question = new QMessageBox(QMessageBox::Question, mApplicationName,
                                     QStringLiteral("Are you sure you wish to delete the trash file(s)?"),
                                     QMessageBox::No | QMessageBox::Yes, this);
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes)
            mPanel.confirmEmptyTrash();
    });
    question->open();
}

void SearchController::showAlert(const QString& text) {
    mPanel.alertShown();
    auto* alert = new QMessageBox(QMessageBox::Information, mApplicationName, text, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void SearchController::showContextMenu(const QPoint& position) {
    if (!mPanel.state().orka)
        return;
    const QModelIndex index = mTable->indexAt(position);
    // A click below the last row has no index and becomes -1, for which rowAt() returns an empty
    // row.
    const int row = index.isValid() ? index.row() : -1;
    // The menu opens without an event loop of its own. The row is found again by its path when the
    // item is chosen, as a deletion that ended meanwhile may have moved it.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* versions = menu->addAction(QStringLiteral("Show Version History"));
    // versionMenuEnabled() answers true for -1 when the table has rows, so the second test is what
    // keeps the item off for a click beside them.
    versions->setEnabled(mPanel.model().versionMenuEnabled(row) && row >= 0);
    const QString path = mPanel.model().rowAt(row).path;
    connect(versions, &QAction::triggered, this, [this, path] {
        const SearchResultsModel& model = mPanel.model();
        // Stops at the first row with the path. If the row has been removed since, the loop ends
        // and nothing is shown.
        for (int current = 0; current < model.rowCount(); ++current) {
            if (model.rowAt(current).path == path) {
                mPanel.showVersionHistory(current);
                return;
            }
        }
    });
    menu->popup(mTable->viewport()->mapToGlobal(position));
}

// QDialog calls this on Escape. The base method is not called, so the dialog stays up until the
// panel's new state makes render() hide it.
void SearchController::reject() {
    mPanel.closePanel();
}

void SearchController::closeEvent(QCloseEvent* event) {
    // Keeps Qt from hiding the window itself; hiding is left to render(), so the window and the
    // panel's visible flag agree.
    event->ignore();
    mPanel.closePanel();
}
