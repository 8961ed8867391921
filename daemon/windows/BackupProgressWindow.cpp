/*
 * Displays a run's state and turns the user's input into signals. Data goes one way: render
 * overwrites the controls from the state it is given, and a click or a released slider is only
 * emitted, so a lasting change has to come back in a later state. The handlers are chosen so that
 * render sets off none of these signals. A flag shared by dismiss and closeEvent tells the
 * controller's own closing from the user's.
 */
#include "BackupProgressWindow.h"

#include "ProgressWindowState.h"
#include "RunProgressBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 520;

} // namespace

// The widgets are created without a parent, and adding them to the layouts makes the window or its
// boxes their owner. One left out of a layout would not be deleted with the window, and would open
// as a window of its own when made visible.
BackupProgressWindow::BackupProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), mHeadingBox(new RunProgressBox),
      enableBandwidthThrottingButton(new QCheckBox), bandwidthThrottingSlider(new QSlider(Qt::Horizontal)),
      bandwidthThrottingValue(new QLineEdit), mAutopauseInfoLabel(new QLabel), mHideButton(new QPushButton),
      mPauseButton(new QPushButton) {
    // The daemon lives on after its only window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedWidth(kWindowWidth);
    setUpTexts();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mHeadingBox);
    layout->addWidget(buildThrottleBox());
    layout->addWidget(buildButtons());
    // Rendering a default state gives the controls defined values before the first real state
    // arrives.
    render(ProgressWindowState());
}

void BackupProgressWindow::setUpTexts() {
    enableBandwidthThrottingButton->setText(tr("Limit the bandwidth used by the backup"));
    mAutopauseInfoLabel->setTextFormat(Qt::PlainText);
    // With its width hint ignored, a long note cannot demand more room than the fixed window width
    // gives it.
    mAutopauseInfoLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mAutopauseInfoLabel->setText(tr("The limit applies while the computer is in use."));
    mHideButton->setText(tr("Hide"));
    mPauseButton->setText(tr("Pause"));
}

QWidget* BackupProgressWindow::buildThrottleBox() {
    auto* box = new QGroupBox(tr("Bandwidth"));
    auto* layout = new QGridLayout(box);
    // The range has to be in place before the first render, because setValue clamps to the range
    // in force at that moment.
    bandwidthThrottingSlider->setRange(ProgressWindowState::kLowestRate, ProgressWindowState::kHighestRate);
    // A validator checks typed input only; setText, which render uses, bypasses it.
    bandwidthThrottingValue->setValidator(new QIntValidator(
        ProgressWindowState::kLowestRate, ProgressWindowState::kHighestRate, bandwidthThrottingValue));
    bandwidthThrottingValue->setReadOnly(true);
    bandwidthThrottingValue->setMaximumWidth(48);
    layout->addWidget(enableBandwidthThrottingButton, 0, 0, 1, 2);
    layout->addWidget(bandwidthThrottingSlider, 1, 0);
    layout->addWidget(bandwidthThrottingValue, 1, 1);
    layout->addWidget(mAutopauseInfoLabel, 2, 0, 1, 2);
    // Released fires once at the end of a drag, so the controller gets the final rate and not each
    // step on the way. setValue does not fire it, so render causes no echo.
    connect(bandwidthThrottingSlider, &QSlider::sliderReleased, this,
            [this] { emit throttleRateChosen(bandwidthThrottingSlider->value()); });
    // Clicked comes from the user alone. Toggled would also fire on the setChecked in
    // renderThrottle and send the state back as if it were the user's choice.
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
    mHeadingBox->render(state);
    renderThrottle(state);
    // The label names what the next click does, not the present state.
    mPauseButton->setText(state.paused ? tr("Resume") : tr("Pause"));
}

// The slider the user is moving is left where his hand is.
void BackupProgressWindow::renderThrottle(const ProgressWindowState& state) {
    enableBandwidthThrottingButton->setEnabled(state.throttleControlsEnabled);
    bandwidthThrottingSlider->setEnabled(state.throttleControlsEnabled);
    enableBandwidthThrottingButton->setChecked(state.throttleEnabled);
    // If the state says 50 while the user holds the slider at 80, the slider stays at 80 and the
    // number field shows 50. Letting go emits 80, and the field follows when a state with that
    // rate is rendered.
    if (!bandwidthThrottingSlider->isSliderDown())
        bandwidthThrottingSlider->setValue(state.throttleRate);
    bandwidthThrottingValue->setText(QString::number(state.throttleRate));
    mAutopauseInfoLabel->setVisible(state.autopauseNoteShown);
}

bool BackupProgressWindow::isEnumerationAnimating() const {
    return mHeadingBox->isEnumerationAnimating();
}

void BackupProgressWindow::present() {
    show();
    raise();
    activateWindow();
}

// close() delivers the close event before it returns, so the flag covers exactly this closing and
// can be cleared at once. Left set, it would swallow the user's next Hide.
void BackupProgressWindow::dismiss() {
    mClosingForController = true;
    close();
    mClosingForController = false;
}

// Accepting the event hides the window but keeps the object for the next present(). The Hide
// button emits the same signal without closing anything, so the receiver has to call dismiss.
void BackupProgressWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!mClosingForController)
        emit hideShowProgress();
}
