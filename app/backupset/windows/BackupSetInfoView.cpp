/*
 * Builds a fixed-size panel of two text labels over a button, refills the labels on each render,
 * and passes the button's click on as a signal for the owner to act on.
 */
#include "BackupSetInfoView.h"

#include "BackupSetInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BackupSetInfoView::BackupSetInfoView(QWidget* parent)
    : QWidget(parent), mDefaults(new QLabel(this)), mUser(new QLabel(this)) {
    setObjectName(QStringLiteral("BackupSetInfoView"));
    mDefaults->setObjectName(QStringLiteral("DefaultExclusionSize"));
    mUser->setObjectName(QStringLiteral("UserExclusionSize"));
    auto* view = new QPushButton(QStringLiteral("View Excluded Files"), this);
    view->setObjectName(QStringLiteral("ViewExcludedFilesButton"));
    connect(view, &QPushButton::clicked, this, &BackupSetInfoView::viewExcludedFilesRequested);
    // White text on the balloon's dark ground.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    for (QLabel* label : {mDefaults, mUser})
        label->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(mDefaults);
    layout->addWidget(mUser);
    layout->addWidget(view, 0, Qt::AlignRight);
    // Rendered before the size is fixed, because adjustSize measures the labels as they stand;
    // later texts have to fit that size.
    render(BackupSetInfo());
    adjustSize();
    // A measured width of 200 becomes 240, one of 300 stays 300; the height is kept as measured.
    setFixedSize(std::max(width(), 240), height());
}

void BackupSetInfoView::render(const BackupSetInfo& info) {
    mDefaults->setText(info.defaultExclusionText());
    mUser->setText(info.userExclusionText());
}
