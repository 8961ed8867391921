#include "ProgressWindow.h"

#include "ProgressWindowShot.h"
#include "ProgressWindowState.h"
#include "RunProgressBox.h"
#include "TSBackgroundView.h"
#include "WindowShots.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 480;

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), mBox(new RunProgressBox), mCancelButton(new QPushButton(tr("Cancel"))),
      mShot(new ProgressWindowShot(this)) {
    setObjectName(QStringLiteral("ProgressWindow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new TSBackgroundView(this);
    outer->addWidget(ground);
    auto* layout = new QVBoxLayout(ground);
    layout->addWidget(mBox);
    // Named by its action, as a test of the whole program finds it in the window's shot.
    mCancelButton->setObjectName(QStringLiteral("CancelBackupProcess:"));
    connect(mCancelButton, &QPushButton::clicked, this, &ProgressWindow::cancelRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(mCancelButton);
    layout->addLayout(buttons);
    setFixedWidth(kWindowWidth);
    render(ProgressWindowState());
    // Its size is known before it shows, so the shell can place it.
    adjustSize();
}

void ProgressWindow::render(const ProgressWindowState& state) {
    mBox->render(state);
    mShot->stateChanged();
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("progress-window"));
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedAt(frameGeometry());
}
