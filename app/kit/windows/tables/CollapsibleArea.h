#pragma once

#include <QWidget>

class QToolButton;

// An area of the main window under its heading: the heading's metal bar with a title and a
// disclosure button. A double click on the heading, or the button, shows or hides the area's
// content; a single click on the heading does nothing to it.
class CollapsibleArea : public QWidget {
    Q_OBJECT
public:
    CollapsibleArea(const QString& title, QWidget* content, QWidget* parent = nullptr);

    bool isCollapsed() const { return mCollapsed; }
    QWidget* heading() const { return mHeading; }
    QToolButton* disclosureButton() const { return mButton; }
    void toggle();

signals:
    void toggled(bool collapsed);

private:
    QWidget* mHeading;
    QToolButton* mButton;
    QWidget* mContent;
    bool mCollapsed = false;
};
