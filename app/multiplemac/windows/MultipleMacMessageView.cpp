/*
 * Shows a foldable message area: a heading of fixed height over a row with the message, the folder
 * and a button. Clicks only go out as signals; the content changes through render() and the
 * folding through setCollapsed(). The two calls are independent, so content rendered while the
 * area is folded appears once it is unfolded.
 */
#include "MultipleMacMessageView.h"

#include "KitImages.h"
#include "TSHeadingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString disclosureImageName(bool collapsed) {
    return collapsed ? QStringLiteral("nvm_expand") : QStringLiteral("nvm_collapse");
}

} // namespace

// Members are built in the order the class declares them, so mHeading and mMessageView must stay
// declared before the widgets that take them as parents.
MultipleMacMessageView::MultipleMacMessageView(QWidget* parent)
    : QWidget(parent), mHeading(new TSHeadingView(this)), mHeadingButton(new QToolButton(mHeading)),
      mMessageView(new QWidget(this)), mMessage(new QLabel(mMessageView)), mFolder(new QLabel(mMessageView)),
      mConfigure(new QPushButton(QStringLiteral("Configure"), mMessageView)) {
    mHeading->setObjectName(QStringLiteral("multipleMacHeadingView"));
    mHeading->setBackgroundImage(KitImages::imageNamed(QStringLiteral("backupset_heading")));
    mHeading->setFixedHeight(22);
    mHeadingButton->setObjectName(QStringLiteral("multipleMacHeadingButton"));
    mHeadingButton->setAutoRaise(true);
    // Icon and property are set here for the unfolded state, matching the initial false of
    // mCollapsed, because a first setCollapsed(false) returns early and sets neither.
    mHeadingButton->setIcon(KitImages::iconNamed(disclosureImageName(false)));
    mHeadingButton->setProperty("imageName", disclosureImageName(false));
    auto* headingRow = new QHBoxLayout(mHeading);
    headingRow->setContentsMargins(4, 0, 4, 0);
    headingRow->addWidget(mHeadingButton);
    headingRow->addWidget(new QLabel(QStringLiteral("Multiple Computer Backup"), mHeading), 1);
    mMessageView->setObjectName(QStringLiteral("multipleMacMsgView"));
    mMessage->setObjectName(QStringLiteral("multipleMacMsgField"));
    mFolder->setObjectName(QStringLiteral("multipleMacFolderNameField"));
    mConfigure->setObjectName(QStringLiteral("multipleMacMsgButton"));
    // The folder's name is the user's: the lines wrap, so that a long one never widens the window.
    mMessage->setWordWrap(true);
    mFolder->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mHeading);
    auto* message = new QHBoxLayout(mMessageView);
    message->addWidget(mMessage);
    message->addWidget(mFolder);
    message->addStretch();
    message->addWidget(mConfigure);
    layout->addWidget(mMessageView);
    connect(mHeadingButton, &QToolButton::clicked, this, &MultipleMacMessageView::toggleRequested);
    connect(mHeading, &TSHeadingView::toggleRequested, this, &MultipleMacMessageView::toggleRequested);
    connect(mConfigure, &QPushButton::clicked, this, &MultipleMacMessageView::configureRequested);
}

QWidget* MultipleMacMessageView::heading() const {
    return mHeading;
}

void MultipleMacMessageView::render(const MultipleMacChoice::Message& message) {
    mMessage->setText(message.text);
    mFolder->setText(message.folder);
    mFolder->setToolTip(message.folderToolTip);
    // A hidden label takes no room in the row, so an empty folder leaves no gap after the message.
    mFolder->setVisible(!message.folder.isEmpty());
    mConfigure->setVisible(message.configureButtonShown);
}

void MultipleMacMessageView::setCollapsed(bool collapsed) {
    if (collapsed == mCollapsed)
        return;
    mCollapsed = collapsed;
    mHeadingButton->setIcon(KitImages::iconNamed(disclosureImageName(mCollapsed)));
    mHeadingButton->setProperty("imageName", disclosureImageName(mCollapsed));
    mMessageView->setVisible(!mCollapsed);
    // With no margins or spacing, the size hint of a folded area is just the 22-pixel heading, so
    // this shrinks the widget to that height.
    adjustSize();
}
