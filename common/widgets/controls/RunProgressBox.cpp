/*
 * Lays out a backup run's display as two stacked pages and fills them from a state object. The
 * constructor makes the widgets without parents, and the page builders put them into layouts,
 * which gives them their owner. After that, data flows one way: render copies the fields of a
 * ProgressWindowState into the widgets and keeps no copy of the state. isEnumerationAnimating
 * reads its answer back from the enumeration bar's range.
 */
#include "RunProgressBox.h"

#include "ProgressWindowState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kEngineIconSize = 32;
// These indexes must match the order in which the constructor adds the pages to the stack.
constexpr int kEnumerationPage = 0;
constexpr int kProgressPage = 1;

// File names come from the user's disk and the transfer tool: they are shown as they are,
// never read as markup, and a long one is cut by the window rather than widening it.
QLabel* plainLabel() {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A file's size and its transfer mode are short texts of the program's own: they keep the width
// they need, and the file's name beside them gives way.
QLabel* fittedLabel() {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    // Minimum makes the text's own width the lower limit, so the layout may widen the label but
    // not cut it.
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return label;
}

// A caption keeps QLabel's default size policy, so unlike a plainLabel it asks for the width of
// its text.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// All four values are written on each call, so an empty size or mode blanks its label instead of
// leaving the previous file's text there.
void renderLine(PathLabel* name, QLabel* size, QLabel* mode, const ProgressWindowState::FileLine& line) {
    name->setPath(line.name);
    name->setToolTip(line.tip);
    size->setText(line.size);
    mode->setText(line.mode);
}

} // namespace

// The members are const pointers, so they have to be created in this list. A widget added here
// also needs a place in one of the builders, or nothing will own or show it.
RunProgressBox::RunProgressBox(QWidget* parent)
    : RoundedBox(parent), mEngineOneFileNameText(new PathLabel), mEngineOneFileSizeText(fittedLabel()),
      mTransferModeTextForEngine1(fittedLabel()), mEngineOneRetryTextField(plainLabel()),
      mEngineTwoFileIconView(new QLabel), mEngineTwoFileNameText(new PathLabel),
      mEngineTwoFileSizeText(fittedLabel()), mTransferModeTextForEngine2(fittedLabel()),
      mTransferStatusField(plainLabel()), mEstimatedTimeText(plainLabel()), mElapsedTimeText(plainLabel()),
      mProgressField(plainLabel()), backupRestoreLevelIndicator(new QProgressBar),
      backupRestoreTabView(new QStackedWidget), backupRestoreEnumeratorProgressIndicator(new QProgressBar) {
    // The first page added gets index 0 and the second index 1. The builders use the members, so
    // they can run only once those exist.
    backupRestoreTabView->addWidget(buildEnumerationPage());
    backupRestoreTabView->addWidget(buildProgressPage());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(backupRestoreTabView);
}

QWidget* RunProgressBox::buildEnumerationPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(caption(tr("Preparing the list of files...")));
    backupRestoreEnumeratorProgressIndicator->setTextVisible(false);
    layout->addWidget(backupRestoreEnumeratorProgressIndicator);
    layout->addStretch();
    return page;
}

QWidget* RunProgressBox::buildProgressPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(buildEngineRows());
    layout->addWidget(mEngineOneRetryTextField);

    // QProgressBar ignores a value outside its range, so a level of 101 passed by render would
    // leave the bar where it was.
    backupRestoreLevelIndicator->setRange(0, 100);
    backupRestoreLevelIndicator->setTextVisible(false);
    auto* level = new QHBoxLayout;
    level->addWidget(backupRestoreLevelIndicator, 1);
    // plainLabel made this label ignore its text's width. Here the text counts again, and the
    // 60-pixel minimum keeps the bar's end from shifting while shorter texts change.
    mProgressField->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mProgressField->setMinimumWidth(60);
    mProgressField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    level->addWidget(mProgressField);
    layout->addLayout(level);
    layout->addWidget(mTransferStatusField);

    auto* times = new QGridLayout;
    times->addWidget(caption(tr("Elapsed time:")), 0, 0);
    times->addWidget(mElapsedTimeText, 0, 1);
    times->addWidget(caption(tr("Time remaining:")), 1, 0);
    times->addWidget(mEstimatedTimeText, 1, 1);
    // The time labels ask for no width of their own, so the stretch gives their column the room
    // left beside the captions.
    times->setColumnStretch(1, 1);
    layout->addLayout(times);
    return page;
}

// Engine one's row shows the current file of either engine; engine two's row carries its own
// file and, while it retries, its retry text.
QWidget* RunProgressBox::buildEngineRows() {
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    // The page's layout already has margins; a second set would indent these rows against the
    // widgets below.
    grid->setContentsMargins(0, 0, 0, 0);
    // Only the second row has a widget in column 0, yet the column's width also indents engine
    // one's name, which keeps the two names aligned. A picture of another size is scaled to the
    // fixed square.
    mEngineTwoFileIconView->setFixedSize(kEngineIconSize, kEngineIconSize);
    mEngineTwoFileIconView->setScaledContents(true);
    grid->addWidget(mEngineOneFileNameText, 0, 1);
    grid->addWidget(mEngineOneFileSizeText, 0, 2);
    grid->addWidget(mTransferModeTextForEngine1, 0, 3);
    grid->addWidget(mEngineTwoFileIconView, 1, 0);
    grid->addWidget(mEngineTwoFileNameText, 1, 1);
    grid->addWidget(mEngineTwoFileSizeText, 1, 2);
    grid->addWidget(mTransferModeTextForEngine2, 1, 3);
    // Spare width is shared 5:1:2, so of 640 pixels the name gets about 400, less when a size or
    // mode text needs more than its share.
    grid->setColumnStretch(1, 5);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 2);
    return rows;
}

void RunProgressBox::render(const ProgressWindowState& state) {
    // Any page value other than Progress shows the enumeration page.
    backupRestoreTabView->setCurrentIndex(
        state.page == ProgressWindowState::Page::Progress ? kProgressPage : kEnumerationPage);
    // A busy bar moves while its range is empty.
    backupRestoreEnumeratorProgressIndicator->setRange(0, state.enumerating ? 0 : 1);
    // With the range 0 to 1, the value 0 gives a still, empty bar when no counting is going on.
    backupRestoreEnumeratorProgressIndicator->setValue(0);
    renderLine(mEngineOneFileNameText, mEngineOneFileSizeText, mTransferModeTextForEngine1, state.engineOne);
    renderLine(mEngineTwoFileNameText, mEngineTwoFileSizeText, mTransferModeTextForEngine2, state.engineTwo);
    mEngineOneRetryTextField->setText(state.engineOneRetry);
    mTransferStatusField->setText(state.transferStatus);
    mEstimatedTimeText->setText(state.estimatedTime);
    mElapsedTimeText->setText(state.elapsedTime);
    mProgressField->setText(state.progressText);
    backupRestoreLevelIndicator->setValue(state.level);
}

bool RunProgressBox::isEnumerationAnimating() const {
    // A maximum of 0 is what render sets while enumerating. Before the first render the bar has
    // Qt's default range, 0 to 100, so the answer is false.
    return backupRestoreEnumeratorProgressIndicator->maximum() == 0;
}
