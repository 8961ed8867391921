/*
 * Shows the throttle part of the main window's state and turns the user's actions into signals.
 * render sets the widgets without sending those signals, so showing a state is not mistaken for a
 * choice of the user.
 */
#include "ThrottleView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

ThrottleView::ThrottleView(QWidget* parent)
    : QWidget(parent), mEnable(new QCheckBox(QStringLiteral("Slow down while in use"), this)),
      mSlider(new QSlider(Qt::Horizontal, this)), mValue(new QSpinBox(this)),
      mAutopause(new QLabel(QStringLiteral("Limited while in use"), this)), mPause(new QPushButton(this)),
      mPaused(new QLabel(QStringLiteral("Paused"), this)) {
    setObjectName(QStringLiteral("ThrottleView"));
    mEnable->setObjectName(QStringLiteral("enableBandwidthThrottingButton"));
    mSlider->setObjectName(QStringLiteral("bandwidthThrottingSlider"));
    mValue->setObjectName(QStringLiteral("bandwidthThrottingValue"));
    mAutopause->setObjectName(QStringLiteral("mAutopauseInfoLabel"));
    mPause->setObjectName(QStringLiteral("PauseButton"));
    mPaused->setObjectName(QStringLiteral("PausedLabel"));
    // Slider and number share the range, and Qt clamps to it: a state value of 120 would show as
    // 100.
    mSlider->setRange(0, 100);
    mValue->setRange(0, 100);
    mValue->setReadOnly(true);
    mValue->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* each :
         std::initializer_list<QWidget*>{mEnable, mSlider, mValue, mAutopause, mPause, mPaused})
        layout->addWidget(each);
    // clicked, unlike toggled, is not emitted by setChecked, so render does not trigger it.
    connect(mEnable, &QCheckBox::clicked, this, &ThrottleView::throttleToggled);
    connect(mSlider, &QSlider::valueChanged, mValue, &QSpinBox::setValue);
    // The number follows the handle during a drag, but the choice is reported at release: dragging
    // from 20 to 60 emits 60 once.
    connect(mSlider, &QSlider::sliderReleased, this, [this] { emit throttleValueChosen(mSlider->value()); });
    connect(mPause, &QPushButton::clicked, this, &ThrottleView::pauseClicked);
}

void ThrottleView::render(const MainWindowState& state) {
    // With the slider's signals blocked, its link to mValue is silent too, so the number is set
    // separately below.
    const QSignalBlocker blocker(mSlider);
    mEnable->setChecked(state.throttleChecked);
    mSlider->setValue(state.throttleValue);
    mValue->setValue(state.throttleValue);
    mAutopause->setVisible(state.autopauseShown);
    mPause->setText(state.pauseTitle);
    mPaused->setVisible(state.pausedShown);
}
