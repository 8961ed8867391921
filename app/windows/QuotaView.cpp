/*
 * Shows storage use as a level bar with a label laid over it, followed by the used and total
 * amounts and a spinner. All values arrive ready-made in the window state, and render copies them
 * into the widgets.
 */
#include "QuotaView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

QuotaView::QuotaView(QWidget* parent)
    : QWidget(parent), mLevel(new QProgressBar(this)), mLabel(new QLabel(mLevel)), mTotal(new QLabel(this)),
      mUsed(new QLabel(this)), mSpinner(new QProgressBar(this)) {
    setObjectName(QStringLiteral("QuotaView"));
    mLevel->setObjectName(QStringLiteral("QuotaLevel"));
    mLabel->setObjectName(QStringLiteral("QuotaLabel"));
    mTotal->setObjectName(QStringLiteral("QuotaTotal"));
    mUsed->setObjectName(QStringLiteral("QuotaUsed"));
    mSpinner->setObjectName(QStringLiteral("QuotaSpinner"));
    // An empty range makes this small bar run as a busy indicator.
    mSpinner->setRange(0, 0);
    mSpinner->setTextVisible(false);
    mSpinner->setFixedSize(16, 16);
    mSpinner->hide();
    mLevel->setRange(0, 100);
    // The bar's own percentage would collide with the label placed on top of it.
    mLevel->setTextVisible(false);
    mLevel->setMinimumWidth(140);
    auto* onLevel = new QHBoxLayout(mLevel);
    onLevel->setContentsMargins(4, 0, 4, 0);
    onLevel->addWidget(mLabel, 0, Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLevel);
    layout->addWidget(mUsed);
    layout->addWidget(new QLabel(QStringLiteral("of"), this));
    layout->addWidget(mTotal);
    layout->addWidget(mSpinner);
}

void QuotaView::render(const MainWindowState& state) {
    // QProgressBar ignores a value outside 0 to 100, so such a percentage would leave the previous
    // level standing.
    mLevel->setValue(state.quotaPercent);
    mLabel->setText(state.quotaLabel);
    QPalette palette = mLabel->palette();
    // The text colour is set both ways on each render, so white does not linger after the critical
    // state ends.
    palette.setColor(QPalette::WindowText, state.quotaCritical ? QColor(Qt::white) : QColor(64, 64, 64));
    mLabel->setPalette(palette);
    mTotal->setText(state.quotaTotal);
    mUsed->setText(state.quotaUsed);
    mSpinner->setVisible(state.quotaSpinning);
}
