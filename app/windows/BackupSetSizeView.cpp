/*
 * Shows the backup set's size as a level bar with the size text drawn over it, beside a small info
 * button. The constructor builds the widgets once, and render() then copies percentage, text and
 * text colour from the window state. A click on the button is only passed on as infoRequested.
 */
#include "BackupSetSizeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

// The label is a child of the bar, so mLevel must be declared before mText: members are
// initialised in declaration order.
BackupSetSizeView::BackupSetSizeView(QWidget* parent)
    : QWidget(parent), mLevel(new QProgressBar(this)), mText(new QLabel(mLevel)),
      mInfo(new QToolButton(this)) {
    setObjectName(QStringLiteral("BackupSetSizeView"));
    mLevel->setObjectName(QStringLiteral("BackupSetSizeLevel"));
    mText->setObjectName(QStringLiteral("BackupSetSizeText"));
    // The state's percentage is used directly as the value. QProgressBar ignores a value outside
    // this range, so 130 would leave the bar where it was.
    mLevel->setRange(0, 100);
    mLevel->setTextVisible(false);
    mLevel->setMinimumWidth(140);
    auto* onLevel = new QHBoxLayout(mLevel);
    onLevel->setContentsMargins(4, 0, 4, 0);
    onLevel->addWidget(mText, 0, Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLevel);
    mInfo->setObjectName(QStringLiteral("BackupSetInfoButton"));
    mInfo->setText(QStringLiteral("i"));
    mInfo->setToolTip(QStringLiteral("What the exclusions keep out of the backup set"));
    mInfo->setAutoRaise(true);
    layout->addWidget(mInfo);
    connect(mInfo, &QToolButton::clicked, this, &BackupSetSizeView::infoRequested);
}

void BackupSetSizeView::render(const MainWindowState& state) {
    mLevel->setValue(state.backupSetPercent);
    mText->setText(state.backupSetSizeText);
    // Changes one role in a copy of the label's palette, so its other colours stay as they are.
    QPalette palette = mText->palette();
    palette.setColor(QPalette::WindowText, state.backupSetSizeWhite ? QColor(Qt::white) : QColor(Qt::black));
    mText->setPalette(palette);
}
