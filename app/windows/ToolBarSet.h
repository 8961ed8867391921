#pragma once

#include "MenuItemModel.h"

#include <QWidget>

class QHBoxLayout;

// The main window's toolbar buttons as one view of fixed size, rendered from the core's model of
// them: one icon-only button an item, named after the action it sends.
class ToolBarSet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{664, 66};

    explicit ToolBarSet(QWidget* parent = nullptr);

    void render(const MenuModel& items);
    // The actions of the buttons shown, in order.
    QStringList actions() const;

signals:
    void actionTriggered(const QString& action);

private:
    QHBoxLayout* mLayout;
    MenuModel mItems;
};
