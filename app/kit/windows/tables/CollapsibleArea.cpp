/*
 * Stacks a heading of fixed height over a content widget and hides or shows that widget in place.
 * A double click on the heading and a click on the button both end in toggle(), which flips the
 * single flag and sets the icon and the content's visibility from it. The column layout makes the
 * content a child of this area, so it is destroyed with it.
 */
#include "CollapsibleArea.h"

#include "KitImages.h"
#include "TSHeadingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon disclosureImage(bool collapsed) {
    return KitImages::iconNamed(collapsed ? QStringLiteral("nvm_expand") : QStringLiteral("nvm_collapse"));
}

} // namespace

CollapsibleArea::CollapsibleArea(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), mContent(content) {
    auto* heading = new TSHeadingView(this);
    heading->setBackgroundImage(KitImages::imageNamed(QStringLiteral("backupset_heading")));
    heading->setFixedHeight(22);
    mHeading = heading;
    mButton = new QToolButton(heading);
    mButton->setAutoRaise(true);
    mButton->setIcon(disclosureImage(false));
    auto* label = new QLabel(title, heading);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(mButton);
    row->addWidget(label, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(heading);
    column->addWidget(content);
    connect(heading, &TSHeadingView::toggleRequested, this, &CollapsibleArea::toggle);
    connect(mButton, &QToolButton::clicked, this, &CollapsibleArea::toggle);
}

void CollapsibleArea::toggle() {
    // The signal goes out last, so a listener finds the flag, icon and content already in the new
    // state.
    mCollapsed = !mCollapsed;
    mButton->setIcon(disclosureImage(mCollapsed));
    mContent->setVisible(!mCollapsed);
    emit toggled(mCollapsed);
}
