#pragma once

#include "MenuItemModel.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

class QHBoxLayout;

// The main window's toolbar buttons as one view of fixed height, rendered from the core's model of
// them: one icon-only button an item, named after the action it sends. It is as wide as its
// buttons, so that the toolbar fits a small screen; the buttons stand where they always do.
class ToolBarSet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 66;

    explicit ToolBarSet(QWidget* parent = nullptr);

    void render(const MenuModel& items);
    // Loads and draws every button's icon ahead, while the window waits to be shown: the theme's
    // icons are read at their first use, and the toolbar is first rendered as the window opens.
    void loadIcons();
    // The actions of the buttons shown, in order.
    QStringList actions() const;

signals:
    void actionTriggered(const QString& action);

private:
    QIcon iconFor(const QString& action);

    QHBoxLayout* mLayout;
    // The theme's icons by action: the toolbar is built again as the login settles the account's
    // kind, and loading them from the theme each time held the window thread.
    QHash<QString, QIcon> mIcons;
    MenuModel mItems;
};
