/*
 * Builds the toolbar's buttons from a menu model and reports each click as the action tag of its
 * item. A render that brings a changed model throws all buttons away and makes new ones, while the
 * icons stay cached by action, so only the first use of each asks the style.
 */
#include "ToolBarSet.h"

#include <QHBoxLayout>
#include <QHash>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr QSize kIconSize(40, 40);

const QHash<QString, QStyle::StandardPixmap>& icons() {
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        {"onBackup:", QStyle::SP_ArrowUp},
        {"onRestore:", QStyle::SP_ArrowDown},
        {"onSchedulerButtonClick:", QStyle::SP_FileDialogDetailedView},
        {"showPreferencesWindow:", QStyle::SP_FileDialogContentsView},
        {"onSyncButtonClick:", QStyle::SP_BrowserReload},
        {"onSnapshotButtonClick:", QStyle::SP_DirHomeIcon},
        {"toggleMultipleMacDetails:", QStyle::SP_ComputerIcon},
        {"showLog:", QStyle::SP_FileIcon},
    };
    return icons;
}

// An action missing from the table gets the plain file icon, the same one the log button has.
QStyle::StandardPixmap iconOf(const QString& action) {
    return icons().value(action, QStyle::SP_FileIcon);
}

} // namespace

ToolBarSet::ToolBarSet(QWidget* parent) : QWidget(parent), mLayout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("ToolBarSet"));
    setFixedHeight(kHeight);
    mLayout->setContentsMargins(8, 4, 8, 4);
}

QStringList ToolBarSet::actions() const {
    QStringList tags;
    for (const MenuItemModel& item : mItems)
        tags << item.tag;
    return tags;
}

void ToolBarSet::loadIcons() {
    // The pixmap itself is dropped; asking for it makes the icon do its loading and drawing now.
    for (auto icon = icons().cbegin(); icon != icons().cend(); ++icon)
        iconFor(icon.key()).pixmap(kIconSize);
}

QIcon ToolBarSet::iconFor(const QString& action) {
    auto cached = mIcons.find(action);
    if (cached == mIcons.end())
        cached = mIcons.insert(action, style()->standardIcon(iconOf(action)));
    return *cached;
}

void ToolBarSet::render(const MenuModel& items) {
    if (items == mItems)
        return;
    mItems = items;
    // The layout owns its items but not their widgets, so both are deleted. Three buttons give
    // four items, the last being the stretch, whose widget is null.
    while (QLayoutItem* item = mLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MenuItemModel& item : items) {
        auto* button = new QToolButton(this);
        button->setObjectName(item.tag);
        button->setToolTip(item.title);
        button->setIcon(iconFor(item.tag));
        button->setIconSize(kIconSize);
        button->setAutoRaise(true);
        // Must come before setChecked, which does nothing on a button that is not checkable.
        button->setCheckable(item.checked);
        button->setChecked(item.checked);
        button->setEnabled(item.enabled);
        // The tag is copied, as the loop's item is gone when the click comes.
        connect(button, &QToolButton::clicked, this, [this, tag = item.tag] { emit actionTriggered(tag); });
        mLayout->addWidget(button);
        button->show();
    }
    mLayout->addStretch();
}
