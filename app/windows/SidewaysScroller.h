#pragma once

#include <QScrollArea>

// A row of the main window's controls that keeps its natural width and scrolls sideways when the
// window is narrower, so that a small screen still reaches every control while the panes above
// shrink. It is as tall as the row, and taller by the bar's height while the bar shows; on a
// screen wide enough it looks exactly like the row alone: no frame, no bar, the window's ground
// showing through.
class SidewaysScroller : public QScrollArea {
    Q_OBJECT
public:
    SidewaysScroller(QWidget* row, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int neededHeight() const;
    void fitHeight();
};
