#include "BackupProgressWindow.h"

#include "ProgressWindowState.h"
#include "RoundedBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 520;
constexpr int kEngineIconSize = 32;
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

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void renderLine(QLabel* name, QLabel* size, QLabel* mode, const ProgressWindowState::FileLine& line) {
    name->setText(line.name);
    name->setToolTip(line.tip);
    size->setText(line.size);
    mode->setText(line.mode);
}

} // namespace

BackupProgressWindow::BackupProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), mEngineOneFileNameText(plainLabel()), mEngineOneFileSizeText(plainLabel()),
      mTransferModeTextForEngine1(plainLabel()), mEngineOneRetryTextField(plainLabel()),
      mEngineTwoFileIconView(new QLabel), mEngineTwoFileNameText(plainLabel()),
      mEngineTwoFileSizeText(plainLabel()), mTransferModeTextForEngine2(plainLabel()),
      mTransferStatusField(plainLabel()), mEstimatedTimeText(plainLabel()), mElapsedTimeText(plainLabel()),
      mProgressField(plainLabel()), backupRestoreLevelIndicator(new QProgressBar),
      backupRestoreTabView(new QStackedWidget), backupRestoreEnumeratorProgressIndicator(new QProgressBar),
      enableBandwidthThrottingButton(new QCheckBox), bandwidthThrottingSlider(new QSlider(Qt::Horizontal)),
      bandwidthThrottingValue(new QLineEdit), mAutopauseInfoLabel(plainLabel()), mHideButton(new QPushButton),
      mPauseButton(new QPushButton), mHeadingBox(new RoundedBox) {
    // The daemon lives on after its only window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedWidth(kWindowWidth);
    setUpTexts();

    backupRestoreTabView->addWidget(buildEnumerationPage());
    backupRestoreTabView->addWidget(buildProgressPage());

    auto* boxLayout = new QVBoxLayout(mHeadingBox);
    boxLayout->addWidget(backupRestoreTabView);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mHeadingBox);
    layout->addWidget(buildThrottleBox());
    layout->addWidget(buildButtons());
    render(ProgressWindowState());
}

void BackupProgressWindow::setUpTexts() {
    enableBandwidthThrottingButton->setText(tr("Limit the bandwidth used by the backup"));
    mAutopauseInfoLabel->setText(tr("The limit applies while the computer is in use."));
    mHideButton->setText(tr("Hide"));
    mPauseButton->setText(tr("Pause"));
}

QWidget* BackupProgressWindow::buildEnumerationPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(caption(tr("Preparing the list of files to back up...")));
    backupRestoreEnumeratorProgressIndicator->setTextVisible(false);
    layout->addWidget(backupRestoreEnumeratorProgressIndicator);
    layout->addStretch();
    return page;
}

QWidget* BackupProgressWindow::buildProgressPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(buildEngineRows());
    layout->addWidget(mEngineOneRetryTextField);

    backupRestoreLevelIndicator->setRange(0, 100);
    backupRestoreLevelIndicator->setTextVisible(false);
    auto* level = new QHBoxLayout;
    level->addWidget(backupRestoreLevelIndicator, 1);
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
    times->setColumnStretch(1, 1);
    layout->addLayout(times);
    return page;
}

// Engine one's row shows the current file of either engine; engine two's row carries its own
// file and, while it retries, its retry text.
QWidget* BackupProgressWindow::buildEngineRows() {
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    mEngineTwoFileIconView->setFixedSize(kEngineIconSize, kEngineIconSize);
    mEngineTwoFileIconView->setScaledContents(true);
    grid->addWidget(mEngineOneFileNameText, 0, 1);
    grid->addWidget(mEngineOneFileSizeText, 0, 2);
    grid->addWidget(mTransferModeTextForEngine1, 0, 3);
    grid->addWidget(mEngineTwoFileIconView, 1, 0);
    grid->addWidget(mEngineTwoFileNameText, 1, 1);
    grid->addWidget(mEngineTwoFileSizeText, 1, 2);
    grid->addWidget(mTransferModeTextForEngine2, 1, 3);
    grid->setColumnStretch(1, 5);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 2);
    return rows;
}

QWidget* BackupProgressWindow::buildThrottleBox() {
    auto* box = new QGroupBox(tr("Bandwidth"));
    auto* layout = new QGridLayout(box);
    bandwidthThrottingSlider->setRange(ProgressWindowState::kLowestRate, ProgressWindowState::kHighestRate);
    bandwidthThrottingValue->setValidator(new QIntValidator(
        ProgressWindowState::kLowestRate, ProgressWindowState::kHighestRate, bandwidthThrottingValue));
    bandwidthThrottingValue->setReadOnly(true);
    bandwidthThrottingValue->setMaximumWidth(48);
    layout->addWidget(enableBandwidthThrottingButton, 0, 0, 1, 2);
    layout->addWidget(bandwidthThrottingSlider, 1, 0);
    layout->addWidget(bandwidthThrottingValue, 1, 1);
    layout->addWidget(mAutopauseInfoLabel, 2, 0, 1, 2);
    connect(bandwidthThrottingSlider, &QSlider::sliderReleased, this,
            [this] { emit throttleRateChosen(bandwidthThrottingSlider->value()); });
    connect(enableBandwidthThrottingButton, &QCheckBox::clicked, this,
            &BackupProgressWindow::throttleEnabledChosen);
    return box;
}

QWidget* BackupProgressWindow::buildButtons() {
    auto* buttons = new QWidget;
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(mPauseButton);
    layout->addWidget(mHideButton);
    connect(mHideButton, &QPushButton::clicked, this, &BackupProgressWindow::hideShowProgress);
    connect(mPauseButton, &QPushButton::clicked, this, &BackupProgressWindow::pauseResume);
    return buttons;
}

void BackupProgressWindow::render(const ProgressWindowState& state) {
    setWindowTitle(state.windowTitle);
    backupRestoreTabView->setCurrentIndex(
        state.page == ProgressWindowState::Page::Progress ? kProgressPage : kEnumerationPage);
    // A busy bar moves while its range is empty.
    backupRestoreEnumeratorProgressIndicator->setRange(0, state.enumerating ? 0 : 1);
    backupRestoreEnumeratorProgressIndicator->setValue(0);
    renderLine(mEngineOneFileNameText, mEngineOneFileSizeText, mTransferModeTextForEngine1, state.engineOne);
    renderLine(mEngineTwoFileNameText, mEngineTwoFileSizeText, mTransferModeTextForEngine2, state.engineTwo);
    mEngineOneRetryTextField->setText(state.engineOneRetry);
    mTransferStatusField->setText(state.transferStatus);
    mEstimatedTimeText->setText(state.estimatedTime);
    mElapsedTimeText->setText(state.elapsedTime);
    mProgressField->setText(state.progressText);
    backupRestoreLevelIndicator->setValue(state.level);
    renderThrottle(state);
    mPauseButton->setText(state.paused ? tr("Resume") : tr("Pause"));
}

// The slider the user is moving is left where his hand is.
void BackupProgressWindow::renderThrottle(const ProgressWindowState& state) {
    enableBandwidthThrottingButton->setEnabled(state.throttleControlsEnabled);
    bandwidthThrottingSlider->setEnabled(state.throttleControlsEnabled);
    enableBandwidthThrottingButton->setChecked(state.throttleEnabled);
    if (!bandwidthThrottingSlider->isSliderDown())
        bandwidthThrottingSlider->setValue(state.throttleRate);
    bandwidthThrottingValue->setText(QString::number(state.throttleRate));
    mAutopauseInfoLabel->setVisible(state.autopauseNoteShown);
}

bool BackupProgressWindow::isEnumerationAnimating() const {
    return backupRestoreEnumeratorProgressIndicator->maximum() == 0;
}

void BackupProgressWindow::present() {
    show();
    raise();
    activateWindow();
}

void BackupProgressWindow::dismiss() {
    mClosingForController = true;
    close();
    mClosingForController = false;
}

void BackupProgressWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!mClosingForController)
        emit hideShowProgress();
}
