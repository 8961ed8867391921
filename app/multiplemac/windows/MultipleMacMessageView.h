#pragma once

#include "MultipleMacChoice.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class TSHeadingView;

// The main window's multiple-computer message area under its heading: the message, the folder
// and the configure button. The heading's button, or a double click on the heading, asks for the
// area to be folded or unfolded; whether it is folded is the controller's state, which the area
// only shows (the button's image "nvm_collapse" while unfolded, "nvm_expand" while folded). Its
// height is freed for the table below it.
class MultipleMacMessageView : public QWidget {
    Q_OBJECT
public:
    explicit MultipleMacMessageView(QWidget* parent = nullptr);

    void render(const MultipleMacChoice::Message& message);
    bool isCollapsed() const { return mCollapsed; }
    void setCollapsed(bool collapsed);
    QToolButton* headingButton() const { return mHeadingButton; }
    QWidget* heading() const;

signals:
    void configureRequested();
    void toggleRequested();

private:
    TSHeadingView* mHeading;
    QToolButton* mHeadingButton;
    QWidget* mMessageView;
    QLabel* mMessage;
    QLabel* mFolder;
    QPushButton* mConfigure;
    bool mCollapsed = false;
};
