#pragma once

#include <QRect>
#include <QWidget>

class HUDFrame;

// The heads-up window: a small dark floating panel (on top of other windows, without a task
// bar entry) whose frame HUDFrame paints. Made for a content rectangle, it is 2 points wider
// and 19 points taller, one point further left.
class HUDWindow : public QWidget {
    Q_OBJECT
public:
    explicit HUDWindow(const QRect& contentRect, QWidget* parent = nullptr);

    HUDFrame* frameView() const { return mFrame; }
    QWidget* contentView() const;
    // Takes the view and lays it into the content rectangle.
    void setContentView(QWidget* view);
    // Shows the resize indicator and lets the bottom-right corner resize the window.
    void setResizable(bool resizable);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HUDFrame* mFrame;
};
