#pragma once

#include <QSplitterHandle>

class TSSplitView;

// The divider of the application's split views: a bar stretched over it and, where the view
// asks for one, a dimple at its centre. A drag is held inside the limits the view gives.
class TSSplitViewHandle : public QSplitterHandle {
    Q_OBJECT
public:
    TSSplitViewHandle(Qt::Orientation orientation, TSSplitView* parent);

    // Moves the divider to the position, held inside the view's limits.
    void moveDivider(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int pick(const QPoint& point) const;

    TSSplitView* mView;
    int mMouseOffset = 0;
};
