/*
 * Shows one rate row on top of the shared GeneralPaneState: each user action is written to the
 * state first, then render() redraws the row from it, so the state decides what shows.
 */
#include "AutoPausePaneView.h"

#include "GeneralPaneState.h"

#include <QCheckBox>
#include <QSlider>
#include <QVBoxLayout>

AutoPausePaneView::AutoPausePaneView(GeneralPaneState& state, QWidget* parent)
    : QWidget(parent), mState(state) {
    setObjectName(QStringLiteral("AutoPausePane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    mAutoPause = RateRow::add(this, layout, QStringLiteral("Slow down while the computer is in use"),
                              QStringLiteral("AutoPause"));
    layout->addStretch();
    // clicked, unlike toggled, is not emitted by setChecked().
    connect(mAutoPause.box, &QCheckBox::clicked, this, [this](bool on) {
        mState.autoPauseToggled(on);
        render();
    });
    connect(mAutoPause.slider, &QSlider::valueChanged, this, [this](int rate) {
        mState.autoPauseChanged(rate);
        render();
    });
    render();
}

void AutoPausePaneView::render() {
    mAutoPause.show(mState.isAutoPauseOn(), mState.isAutoPauseOn(), mState.autoPauseShown());
}
