/*
 * Runs the preferences from loading to storing. showWindow() loads the values, builds models and
 * panes from them, and selects the first pane. While the window is open, changes collect in the
 * pane state, the exclusion models and a few widgets; the show-progress choice is sent to the
 * controller at once. Closing gathers everything in shownValues() and hands it to the controller.
 * Pane changes resize the window under their own flag, so that only the user's resizing reaches
 * the window state.
 */
#include "PreferencesWindow.h"

#include "ApplicationPreferences.h"
#include "AutoPausePaneView.h"
#include "BackupExclusions.h"
#include "ComputerName.h"
#include "ExcludePaneView.h"
#include "ExclusionEditorModel.h"
#include "GeneralPaneState.h"
#include "GeneralPaneView.h"
#include "MultipleMacChoice.h"
#include "MultipleMacWindow.h"
#include "PartialPatternModel.h"
#include "PreferenceController.h"
#include "ScreenPlacement.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"
#include "WindowShots.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>

namespace {

using AP = ApplicationPreferences;
using Pane = PaneGeometry::Pane;

// Length of a pane change without cross-fade; Shift has no effect on it.
constexpr int kResizeMilliseconds = 200;

} // namespace

// Sets up only the frame: the stack and toolbar stay empty until showWindow(). The 500.0 is
// replaced there by a width derived from the loaded values. The controller is held by reference
// and must outlive the window.
PreferencesWindow::PreferencesWindow(PreferenceController& controller, bool norvaneBrand, QWidget* parent)
    : QMainWindow(parent), mController(controller), mNorvaneBrand(norvaneBrand),
      mModifiers([] { return QGuiApplication::queryKeyboardModifiers(); }),
      mWindowState(std::make_unique<PreferenceWindowState>(500.0)), mToolBar(new QToolBar(this)),
      mPaneActions(new QActionGroup(this)), mPanes(new QStackedWidget(this)),
      mResize(new QPropertyAnimation(this, "geometry", this)) {
    setObjectName(norvaneBrand ? QStringLiteral("Preferences") : QStringLiteral("Preferences-TS"));
    mToolBar->setObjectName(QStringLiteral("PreferencesToolbar"));
    mToolBar->setMovable(false);
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Disables the action with which the main window's context menu could hide the toolbar, the
    // way to the other panes.
    mToolBar->toggleViewAction()->setEnabled(false);
    addToolBar(mToolBar);
    // A pane taller or wider than a small screen scrolls in the window the screen holds.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(mPanes);
    setCentralWidget(scroller);
    mResize->setEasingCurve(QEasingCurve::InOutQuad);
}

// Defined here because the unique_ptr members need the complete model and state types for
// deletion, and the header only declares them.
PreferencesWindow::~PreferencesWindow() = default;

// The order matters: the window state and the panes need the loaded values, and selectPane() needs
// both the pages and their actions. The notices come last so that they open over a visible window.
void PreferencesWindow::showWindow(const QWidget* owner) {
    mLoaded = mController.loadPreferences();
    mWindowState = std::make_unique<PreferenceWindowState>(
        PaneGeometry::excludeWidth(mLoaded.global.value(AP::kPrefWindowWidth)));
    // This replaces a value given earlier through setShiftSlowsAnimation(), so a caller who wants
    // another one sets it after showWindow().
    mShiftSlowsAnimation = UserDefaults(mController.account().applicationFile)
                               .objectForKey(QStringLiteral("shiftSlowsAnimation"))
                               .toBool();
    buildPanes();
    buildToolBar();
    selectPane(mController.account().isOrka ? Pane::OrkaGeneral : Pane::General, false);
    ScreenPlacement::place(this, std::nullopt, owner);
    mShown = true;
    show();
    raise();
    activateWindow();
    showNotices();
}

// A file that could not be read, or held wrong values, is said before the user changes anything.
void PreferencesWindow::showNotices() {
    if (mLoaded.notices.isEmpty())
        return;
    // All notices share one box, with a blank line between them.
    auto* notice = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                   mLoaded.notices.join(QStringLiteral("\n\n")), QMessageBox::Ok, this);
    notice->setObjectName(QStringLiteral("PreferenceNotice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->open();
}

void PreferencesWindow::buildPanes() {
    // The old views go first, because they hold references to the state and models replaced below.
    // removeWidget() does not delete the page, hence the explicit delete.
    while (mPanes->count() > 0) {
        QWidget* pane = mPanes->widget(0);
        mPanes->removeWidget(pane);
        delete pane;
    }
    mPaneState = std::make_unique<GeneralPaneState>(mLoaded, mController.account().isNewUser);
    mOutline = std::make_unique<ExclusionEditorModel>(BackupExclusions::defaultExclusionList(),
                                                      BackupExclusions::forcedExclusions());
    mOutline->load(mLoaded.user.value(AP::kDefaultExclusion).toMap(),
                   mLoaded.user.value(AP::kUserSpecifiedExclusion).toMap());
    mPatterns = std::make_unique<PartialPatternModel>();
    mPatterns->load(mLoaded.user.value(AP::kPartialFileExclusion).toMap());
    auto* general = new GeneralPaneView(*mPaneState, mController.account().isOrka);
    // A choice that could not be stored is taken back, so that the box shows what the file holds.
    connect(general, &GeneralPaneView::showProgressToggled, this, [this, general](bool on) {
        // The store's result may arrive after the window has closed or the panes were rebuilt, so
        // the callback holds guarded pointers and does nothing once either is gone.
        const QPointer<PreferencesWindow> window(this);
        const QPointer<GeneralPaneView> pane(general);
        mController.saveShowProgressPreference(on, [window, pane, on](bool stored) {
            if (stored || !window || !pane)
                return;
            // Puts back the opposite of the failed choice: a failed switch to on becomes off.
            // render() sends no clicked signal, so this does not start another save.
            window->mPaneState->setShowProgress(!on);
            pane->render();
        });
    });
    connect(general, &GeneralPaneView::multipleMacDialogRequested, this,
            [this, general] { openMultipleMacWindow(general); });
    // Sets the switch as it is now; the connection below then follows later changes for as long as
    // the pane lives.
    general->setSnapshotSwitchEnabled(mController.isSnapshotSwitchEnabled());
    connect(&mController, &PreferenceController::snapshotSwitchEnabledChanged, general,
            &GeneralPaneView::setSnapshotSwitchEnabled);
    auto* autoPause = new AutoPausePaneView(*mPaneState);
    connect(general, &GeneralPaneView::throttleChanged, autoPause, &AutoPausePaneView::render);
    // The order of the addWidget() calls fixes the page numbers selectPane() uses: general 0,
    // auto-pause 1, exclude 2.
    mPanes->addWidget(general);
    mPanes->addWidget(autoPause);
    mExcludePane = new ExcludePaneView(*mOutline, *mPatterns);
    // No model holds this value. The box itself keeps it until shownValues() reads it.
    mExcludePane->hiddenFilesBox()->setChecked(mLoaded.global.value(AP::kExcludeHiddenFiles).toBool());
    mPanes->addWidget(mExcludePane);
}

// The window opens over the preferences; its choice is stored when they close.
void PreferencesWindow::openMultipleMacWindow(GeneralPaneView* general) {
    const PreferenceAccount& account = mController.account();
    // The rule is a local object, so the handler below captures it by value to use it after this
    // method has returned.
    const MultipleMacChoice rule(mNorvaneBrand ? FolderNameRule::Brand::Norvane
                                               : FolderNameRule::Brand::Tessary,
                                 account.isNewUser, account.isOrka);
    auto* window = new MultipleMacWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->prepare(rule.folderName(ComputerName::name()), rule.machinesList(mController.rootListing()));
    connect(window, &MultipleMacWindow::proceedRequested, this,
            [this, rule, general, window](MultipleMacWindow::Choice choice, const QString& name) {
                const MultipleMacChoice::Validation typed = rule.validateFolderName(name);
                // A refused name leaves the dialog open for another try. Only a typed name is
                // checked this way; the other choices ignore the validation result.
                if (choice == MultipleMacChoice::OtherName && !typed.refusal.isEmpty()) {
                    window->refuse(TSLocalizedString("ApplicationName"), typed.refusal);
                    return;
                }
                // A name from the list or the computer is stored with no typed name beside it,
                // while a typed one is stored as the validated folder plus the trimmed text.
                // ComputerName with an empty name is treated like a closed dialog.
                if (choice == MultipleMacChoice::MachinesList)
                    mPaneState->multipleMacFolderChosen(name, QString());
                else if (choice == MultipleMacChoice::OtherName)
                    mPaneState->multipleMacFolderChosen(typed.folder, name.trimmed());
                else if (choice == MultipleMacChoice::ComputerName && !name.isEmpty())
                    mPaneState->multipleMacFolderChosen(name, QString());
                else
                    mPaneState->multipleMacDialogClosed();
                // accept() does not send rejected, so the handler below cannot follow a stored
                // choice with multipleMacDialogClosed().
                window->accept();
                general->render();
            });
    connect(window, &QDialog::rejected, this, [this, general] {
        mPaneState->multipleMacDialogClosed();
        general->render();
    });
    window->open();
    WindowShots::saveShowing(window, QStringLiteral("preferences-multiple-computer-window"));
}

void PreferencesWindow::buildToolBar() {
    mToolBar->clear();
    // Listed in the order of the pages in buildPanes(); the first entry depends on the kind of
    // account.
    const QList<std::pair<Pane, QStyle::StandardPixmap>> panes = {
        {mController.account().isOrka ? Pane::OrkaGeneral : Pane::General, QStyle::SP_FileDialogInfoView},
        {Pane::AutoPause, QStyle::SP_MediaPause},
        {Pane::Exclude, QStyle::SP_DialogNoButton}};
    for (const auto& [pane, icon] : panes) {
        QAction* action = mToolBar->addAction(style()->standardIcon(icon), PaneGeometry::identifier(pane));
        action->setObjectName(PaneGeometry::identifier(pane).trimmed());
        action->setCheckable(true);
        mPaneActions->addAction(action);
        // triggered is not sent by setChecked(), so selectPane() can mark an action without
        // calling itself.
        connect(action, &QAction::triggered, this, [this, pane] { selectPane(pane); });
    }
}

// The pane showing already changes nothing, not even the size.
void PreferencesWindow::selectPane(Pane pane, bool animate) {
    if (!mWindowState->showPane(pane))
        return;
    // The pane's own sizing is no resize by the user.
    const QScopedValueRollback<bool> sizing(mSizingPane, true);
    const int page = pane == Pane::Exclude ? 2 : pane == Pane::AutoPause ? 1 : 0;
    mPaneActions->actions().at(page)->setChecked(true);
    const QSize room = ScreenPlacement::room(this);
    // Both limits are cut to the room on the screen, and the maximum is then raised to at least
    // the minimum. With room for 1000 by 600, a minimum of 700 by 650 becomes 700 by 600.
    const QSize minimum = PaneGeometry::minimumSize(pane, mNorvaneBrand).boundedTo(room);
    const QSize maximum = PaneGeometry::maximumSize(pane, mNorvaneBrand).boundedTo(room).expandedTo(minimum);
    // The previous pane's limits are lifted first, since they would clamp the geometry meant for
    // the new one.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    mPanes->setCurrentIndex(page);
    setWindowTitle(PaneGeometry::identifier(pane));
    const QRect frame = PaneGeometry::frameForView(geometry(), 0, minimum, pane, mWindowState->excludeWidth(),
                                                   animate && mCrossFade);
    // Keeps the top left corner and brings the size within the limits. As the maximum is never
    // below the minimum, the result meets both.
    const QRect bounded(frame.topLeft(), frame.size().expandedTo(minimum).boundedTo(maximum));
    if (animate && mShown) {
        animateTo(bounded, mCrossFade);
    } else {
        // A running animation would go on moving the window after setGeometry(), so it is stopped
        // first.
        mResize->stop();
        setGeometry(bounded);
        mLastAnimation = 0;
    }
    setMinimumSize(minimum);
    setMaximumSize(maximum);
}

// Moves the window to the frame and, for a cross-fade, fades the new page in over the same time.
// Shift is asked for only in that case.
void PreferencesWindow::animateTo(const QRect& frame, bool crossFade) {
    mResize->stop();
    mLastAnimation = crossFade ? PaneGeometry::crossFadeMilliseconds(mShiftSlowsAnimation,
                                                                     mModifiers() & Qt::ShiftModifier)
                               : kResizeMilliseconds;
    if (crossFade) {
        // The page owns the effect and the effect owns its animation. Setting a new effect on the
        // same page deletes the old one together with a fade still running.
        auto* fade = new QGraphicsOpacityEffect(mPanes->currentWidget());
        mPanes->currentWidget()->setGraphicsEffect(fade);
        auto* fadeIn = new QPropertyAnimation(fade, "opacity", fade);
        fadeIn->setDuration(mLastAnimation);
        fadeIn->setStartValue(0.0);
        fadeIn->setEndValue(1.0);
        fadeIn->start();
    }
    mResize->setDuration(mLastAnimation);
    // Starts from where the window is now, so a change made during an animation continues from the
    // point reached.
    mResize->setStartValue(geometry());
    mResize->setEndValue(frame);
    mResize->start();
}

// Escape closes the window as its close button does, which applies what it shows.
void PreferencesWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void PreferencesWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The flag covers resizing done inside selectPane(); the animation check covers the steps that
    // follow after it has returned. Without both, widths chosen by the code would be recorded as
    // the user's.
    if (!mSizingPane && mResize->state() != QAbstractAnimation::Running)
        mWindowState->windowResized(width());
}

// Starts from the pane state's values and adds what that state does not hold: the exclusion lists,
// the hidden files box and the width of the exclude pane.
PreferenceValues PreferencesWindow::shownValues() const {
    PreferenceValues values = mPaneState->valuesToApply();
    values.user.insert(AP::kDefaultExclusion, mOutline->defaultExclusion());
    values.user.insert(AP::kUserSpecifiedExclusion, mOutline->userExclusion());
    values.user.insert(AP::kPartialFileExclusion, mPatterns->partialFileExclusion());
    values.global.insert(AP::kExcludeHiddenFiles, mExcludePane->hiddenFilesBox()->isChecked());
    values.global.insert(AP::kPrefWindowWidth, mWindowState->excludeWidth());
    return values;
}

void PreferencesWindow::closeEvent(QCloseEvent* event) {
    // Applies once per showing: mShown is cleared below, so another close event before the next
    // showWindow() stores nothing. Before the first showWindow() there is no pane state to read.
    if (mShown && mPaneState) {
        mResize->stop();
        mController.applyPreferences(shownValues());
    }
    mShown = false;
    QMainWindow::closeEvent(event);
}
