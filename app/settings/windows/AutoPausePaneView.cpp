#include "AutoPausePaneView.h"

#include "GeneralPaneState.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

AutoPausePaneView::AutoPausePaneView(GeneralPaneState& state, QWidget* parent)
    : QWidget(parent), mState(state), mThrottle(new QCheckBox(QStringLiteral("Limit the bandwidth"), this)),
      mThrottleValue(new QLabel(this)),
      mAutoPause(new QCheckBox(QStringLiteral("Slow down while the computer is in use"), this)),
      mAutoPauseValue(new QLabel(this)) {
    setObjectName(QStringLiteral("AutoPausePane"));
    mThrottle->setObjectName(QStringLiteral("BandwidthThrottle"));
    mThrottleValue->setObjectName(QStringLiteral("BandwidthThrottleValue"));
    mAutoPause->setObjectName(QStringLiteral("AutoPause"));
    mAutoPauseValue->setObjectName(QStringLiteral("AutoPauseValue"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    mThrottleSlider = addRateRow(mThrottle, mThrottleValue);
    mAutoPauseSlider = addRateRow(mAutoPause, mAutoPauseValue);
    layout->addStretch();
    connect(mThrottle, &QCheckBox::clicked, this, [this](bool on) {
        mState.throttleToggled(on);
        render();
    });
    connect(mThrottleSlider, &QSlider::valueChanged, this, [this](int rate) {
        mState.throttleChanged(rate);
        render();
    });
    connect(mAutoPause, &QCheckBox::clicked, this, [this](bool on) {
        mState.autoPauseToggled(on);
        render();
    });
    connect(mAutoPauseSlider, &QSlider::valueChanged, this, [this](int rate) {
        mState.autoPauseChanged(rate);
        render();
    });
    render();
}

QSlider* AutoPausePaneView::addRateRow(QCheckBox* box, QLabel* value) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(1, 100);
    slider->setObjectName(box->objectName() + QStringLiteral("Slider"));
    layout()->addWidget(box);
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    row->addWidget(value);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return slider;
}

void AutoPausePaneView::render() {
    const QSignalBlocker throttleBlocker(mThrottleSlider);
    const QSignalBlocker autoPauseBlocker(mAutoPauseSlider);
    mThrottle->setChecked(mState.isThrottleEnabled());
    mThrottleSlider->setEnabled(mState.isThrottleEnabled());
    mThrottleSlider->setValue(mState.throttle());
    mThrottleValue->setText(QString::number(mState.throttle()));
    mAutoPause->setChecked(mState.isAutoPauseOn());
    mAutoPauseSlider->setEnabled(mState.isAutoPauseOn());
    mAutoPauseSlider->setValue(mState.autoPauseShown());
    mAutoPauseValue->setText(QString::number(mState.autoPauseShown()));
}
