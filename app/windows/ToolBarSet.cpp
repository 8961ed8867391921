#include "ToolBarSet.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

struct Item {
    const char* identifier;
    const char* title;
    QStyle::StandardPixmap icon;
};

const QList<Item>& allItems() {
    static const QList<Item> items = {
        {"BackupItem", "Backup", QStyle::SP_ArrowUp},
        {"RestoreItem", "Restore", QStyle::SP_ArrowDown},
        {"SchedulerItem", "Scheduler", QStyle::SP_FileDialogDetailedView},
        {"PreferenceItem", "Preferences", QStyle::SP_FileDialogContentsView},
        {"SyncItem", "Sync", QStyle::SP_BrowserReload},
        {"SnapshotItem", "Snapshots", QStyle::SP_DirHomeIcon},
        {"MultiplePCItem", "Multiple computers", QStyle::SP_ComputerIcon},
        {"LogItem", "Logs", QStyle::SP_FileIcon},
    };
    return items;
}

} // namespace

ToolBarSet::ToolBarSet(QWidget* parent) : QWidget(parent), mLayout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("ToolBarSet"));
    setFixedSize(kSize);
    mLayout->setContentsMargins(8, 4, 8, 4);
    rebuild();
}

void ToolBarSet::setVariant(MainWindowState::Toolbar variant) {
    if (variant == mVariant)
        return;
    mVariant = variant;
    rebuild();
}

QStringList ToolBarSet::itemIdentifiers() const {
    QStringList identifiers;
    for (const Item& item : allItems()) {
        const QString identifier = QString::fromLatin1(item.identifier);
        if (identifier == QLatin1String("SnapshotItem") &&
            mVariant == MainWindowState::Toolbar::WithoutSnapshots)
            continue;
        if (identifier == QLatin1String("MultiplePCItem") &&
            mVariant == MainWindowState::Toolbar::WithoutMultipleComputers)
            continue;
        identifiers << identifier;
    }
    return identifiers;
}

void ToolBarSet::rebuild() {
    while (QLayoutItem* item = mLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList shown = itemIdentifiers();
    for (const Item& item : allItems()) {
        const QString identifier = QString::fromLatin1(item.identifier);
        if (!shown.contains(identifier))
            continue;
        auto* button = new QToolButton(this);
        button->setObjectName(identifier);
        button->setToolTip(QString::fromLatin1(item.title));
        button->setIcon(style()->standardIcon(item.icon));
        button->setIconSize(QSize(40, 40));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, identifier] { emit itemTriggered(identifier); });
        mLayout->addWidget(button);
    }
    mLayout->addStretch();
}
