#pragma once

#include "MultipleMacChoice.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

// The main window's multiple-computer message area under its heading: the message, the folder
// and the configure button, collapsed or expanded by the heading's button ("nvm_collapse" while
// expanded, "nvm_expand" while collapsed). Its height is freed for the table below it.
class MultipleMacMessageView : public QWidget {
    Q_OBJECT
public:
    explicit MultipleMacMessageView(QWidget* parent = nullptr);

    void render(const MultipleMacChoice::Message& message);
    bool isCollapsed() const { return mCollapsed; }
    void toggleMultipleMacDetails();
    void setCollapsed(bool collapsed);
    QToolButton* headingButton() const { return mHeadingButton; }

signals:
    void configureRequested();

private:
    QToolButton* mHeadingButton;
    QWidget* mMessageView;
    QLabel* mMessage;
    QLabel* mFolder;
    QPushButton* mConfigure;
    bool mCollapsed = false;
};
