/*
 * Builds the quota row and fills it from MainWindowState. The view keeps no figures of its own:
 * render() copies texts, level, colours and spinner states from the state it is given, and a click
 * only goes out as recalculateRequested(). The button and its spinner therefore change with the
 * next render(), not with the click.
 */
#include "QuotaView.h"

#include "LabelledLevel.h"
#include "WindowShots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

QProgressBar* spinner(const QString& name, QWidget* parent) {
    auto* made = new QProgressBar(parent);
    made->setObjectName(name);
    // An equal minimum and maximum of 0 makes Qt show a busy indicator instead of a share done.
    made->setRange(0, 0);
    made->setTextVisible(false);
    made->setFixedSize(16, 16);
    // Hidden explicitly, so that showing the parent does not show it before render() asks for it.
    made->hide();
    return made;
}

} // namespace

QuotaView::QuotaView(QWidget* parent)
    : QWidget(parent),
      mLevel(new LabelledLevel(QStringLiteral("QuotaLevel"), QStringLiteral("QuotaLabel"), this)),
      mTotal(new QLabel(this)), mUsed(new QLabel(this)),
      mSpinner(spinner(QStringLiteral("QuotaSpinner"), this)),
      mRecalculate(new QPushButton(QStringLiteral("Recalculate"), this)),
      mRecalculateSpinner(spinner(QStringLiteral("RecalculateSpinner"), this)) {
    setObjectName(QStringLiteral("QuotaView"));
    mTotal->setObjectName(QStringLiteral("QuotaTotal"));
    mUsed->setObjectName(QStringLiteral("QuotaUsed"));
    mRecalculate->setObjectName(QStringLiteral("RecalculateButton"));
    connect(mRecalculate, &QPushButton::clicked, this, &QuotaView::recalculateRequested);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLevel);
    // The order makes the row read as used space "of" total.
    layout->addWidget(mUsed);
    layout->addWidget(new QLabel(QStringLiteral("of"), this));
    layout->addWidget(mTotal);
    layout->addWidget(mSpinner);
    layout->addWidget(mRecalculate);
    layout->addWidget(mRecalculateSpinner);
}

void QuotaView::render(const MainWindowState& state) {
    mLevel->setValue(state.quotaPercent);
    mLevel->setLabelText(state.quotaLabel);
    mLevel->setLabelColour(state.quotaCritical ? QColor(Qt::white) : QColor(64, 64, 64));
    mTotal->setText(state.quotaTotal);
    mUsed->setText(state.quotaUsed);
    mSpinner->setVisible(state.quotaSpinning);
    mRecalculate->setEnabled(state.recalculateEnabled);
    // Each turn of the recalculation is kept as shot, so that what the user saw can be looked at.
    const bool wasSpinning = mRecalculateSpinner->isVisibleTo(this);
    // The earlier state has to be read before this line changes it; isVisibleTo(this) gives the
    // spinner's own setting even while the window is hidden.
    mRecalculateSpinner->setVisible(state.recalculateSpinning);
    // Rendering the same state again takes no shot, nor does a turn while the window is hidden.
    // The shot comes last, once the widgets carry the new state.
    if (wasSpinning != state.recalculateSpinning && window()->isVisible())
        WindowShots::saveShowing(window(), state.recalculateSpinning ? QStringLiteral("quota-recalculating")
                                                                     : QStringLiteral("quota-recalculated"));
}
