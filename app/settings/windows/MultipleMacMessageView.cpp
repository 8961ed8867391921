/*
 * Shows a heading button above a message area that can be folded away. render() fills the area
 * from a ready-made message, while the heading's clicks go through setCollapsed(), which keeps the
 * arrow, the image name and the area's visibility in step with mCollapsed. The two are
 * independent, so a message can be replaced while the area is folded.
 */
#include "MultipleMacMessageView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// mMessageView is created before the labels and the button that take it as parent; this relies on
// the order of the members in the class.
MultipleMacMessageView::MultipleMacMessageView(QWidget* parent)
    : QWidget(parent), mHeadingButton(new QToolButton(this)), mMessageView(new QWidget(this)),
      mMessage(new QLabel(mMessageView)), mFolder(new QLabel(mMessageView)),
      mConfigure(new QPushButton(QStringLiteral("Configure"), mMessageView)) {
    setObjectName(QStringLiteral("multipleMacHeadingView"));
    mHeadingButton->setObjectName(QStringLiteral("multipleMacHeadingButton"));
    mHeadingButton->setText(QStringLiteral("Multiple Computer Backup"));
    mHeadingButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mHeadingButton->setArrowType(Qt::DownArrow);
    // The image name and the down arrow match mCollapsed starting as false; setCollapsed() returns
    // early for false, so it would not correct a mismatch here.
    mHeadingButton->setProperty("imageName", QStringLiteral("nvm_collapse"));
    mMessageView->setObjectName(QStringLiteral("multipleMacMsgView"));
    mMessage->setObjectName(QStringLiteral("multipleMacMsgField"));
    mFolder->setObjectName(QStringLiteral("multipleMacFolderNameField"));
    mConfigure->setObjectName(QStringLiteral("multipleMacMsgButton"));
    // The folder's name is the user's: the lines wrap, so that a long one never widens the window.
    mMessage->setWordWrap(true);
    mFolder->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mHeadingButton);
    auto* message = new QHBoxLayout(mMessageView);
    message->addWidget(mMessage);
    message->addWidget(mFolder);
    message->addStretch();
    message->addWidget(mConfigure);
    layout->addWidget(mMessageView);
    connect(mHeadingButton, &QToolButton::clicked, this, &MultipleMacMessageView::toggleMultipleMacDetails);
    connect(mConfigure, &QPushButton::clicked, this, &MultipleMacMessageView::configureRequested);
}

void MultipleMacMessageView::render(const MultipleMacChoice::Message& message) {
    mMessage->setText(message.text);
    mFolder->setText(message.folder);
    mFolder->setToolTip(message.folderToolTip);
    // An empty folder name hides its label. Hiding or showing a child does not unfold a collapsed
    // area; the choice takes effect when the area is shown again.
    mFolder->setVisible(!message.folder.isEmpty());
    mConfigure->setVisible(message.configureButtonShown);
}

void MultipleMacMessageView::toggleMultipleMacDetails() {
    setCollapsed(!mCollapsed);
}

void MultipleMacMessageView::setCollapsed(bool collapsed) {
    if (collapsed == mCollapsed)
        return;
    mCollapsed = collapsed;
    mHeadingButton->setProperty("imageName",
                                mCollapsed ? QStringLiteral("nvm_expand") : QStringLiteral("nvm_collapse"));
    mHeadingButton->setArrowType(mCollapsed ? Qt::RightArrow : Qt::DownArrow);
    mMessageView->setVisible(!mCollapsed);
    // The layout leaves out the hidden area, so the size hint now covers the heading alone, or
    // both parts after expanding, and the widget takes that size.
    adjustSize();
}
