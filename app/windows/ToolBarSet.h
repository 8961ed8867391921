#pragma once

#include "MainWindowState.h"

#include <QWidget>

class QHBoxLayout;

// The main window's toolbar buttons as one view of fixed size, in the set the account has: no
// snapshot items for an Orka account, no multiple-computer item for a new classic account, all of
// them otherwise.
class ToolBarSet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{664, 66};

    explicit ToolBarSet(QWidget* parent = nullptr);

    void setVariant(MainWindowState::Toolbar variant);
    MainWindowState::Toolbar variant() const { return mVariant; }
    // The identifiers of the items shown, in order.
    QStringList itemIdentifiers() const;

signals:
    void itemTriggered(const QString& identifier);

private:
    void rebuild();

    QHBoxLayout* mLayout;
    MainWindowState::Toolbar mVariant = MainWindowState::Toolbar::Full;
};
