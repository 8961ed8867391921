/*
 * Shows a run as one status line over one progress bar. The window starts out busy, and each
 * render replaces both the text and the bar's mode, so it can switch between busy and measured
 * either way.
 */
#include "ProgressWindow.h"

#include "TSBackgroundView.h"
#include "WindowShots.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), mStatus(new QLabel), mBar(new QProgressBar) {
    setObjectName(QStringLiteral("ProgressWindow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new TSBackgroundView(this);
    outer->addWidget(ground);
    auto* layout = new QVBoxLayout(ground);
    mStatus->setText(QStringLiteral("Backup is in progress..."));
    // Equal minimum and maximum make Qt draw a moving bar without a level.
    mBar->setRange(0, 0);
    layout->addWidget(mStatus);
    layout->addWidget(mBar);
    layout->addStretch();
    resize(480, 160);
}

void ProgressWindow::setStatusText(const QString& text) {
    mStatus->setText(text);
}

// A run that is still sizing its set shows a busy bar rather than a level.
void ProgressWindow::render(const RunWindowState& state) {
    mStatus->setText(state.boxTitle);
    if (state.animating && state.level == 0) {
        mBar->setRange(0, 0);
    } else {
        // The range comes back first to end the busy mode: level 40 then fills 40 percent, while
        // level 0 without animation shows an empty bar.
        mBar->setRange(0, 100);
        mBar->setValue(state.level);
    }
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("progress-window"));
}
