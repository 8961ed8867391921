/*
 * Lays a level with a text on it beside a flat button, copies percentage, text and colour from the
 * window's state on each render, and passes the button's click on.
 */
#include "BackupSetSizeView.h"

#include "LabelledLevel.h"

#include <QHBoxLayout>
#include <QToolButton>

BackupSetSizeView::BackupSetSizeView(QWidget* parent)
    : QWidget(parent), mLevel(new LabelledLevel(QStringLiteral("BackupSetSizeLevel"),
                                                QStringLiteral("BackupSetSizeText"), this)),
      mInfo(new QToolButton(this)) {
    setObjectName(QStringLiteral("BackupSetSizeView"));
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
    mLevel->setLabelText(state.backupSetSizeText);
    // The state has already decided on white or black; nothing is compared here, so the threshold
    // must be changed where the state is made.
    mLevel->setLabelColour(state.backupSetSizeWhite ? QColor(Qt::white) : QColor(Qt::black));
}
