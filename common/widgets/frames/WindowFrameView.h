#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

// The painted frame of one of the kit's frameless windows (heads-up, flat). It covers the
// whole window, keeps the window's content view in the rectangle its design gives, and hands a
// press on its title bar or on a resize edge to the window system (QWindow::startSystemMove,
// startSystemResize), which then moves or resizes the window as a frame of its own would;
// where the window system cannot (no window manager), the frame moves the window itself.
// Translucent while a compositor runs; otherwise opaque, with the window shaped to the frame's
// outline by a mask.
class WindowFrameView : public QWidget {
    Q_OBJECT
public:
    explicit WindowFrameView(QWidget* window);

    QWidget* contentView() const { return mContentView; }
    // Takes the view; the previous one is deleted.
    void setContentView(QWidget* view);
    bool isResizable() const { return mResizable; }
    void setResizable(bool resizable);
    bool isTranslucent() const;

protected:
    virtual QRectF contentRectInFrame(const QSizeF& frame) const = 0;
    virtual qreal titleBarHeight() const = 0;
    virtual QPainterPath clippingPath() const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Edges resizeEdgesAt(const QPoint& point) const;
    void placeContentView();

    QPointer<QWidget> mContentView;
    bool mResizable = false;
    // Where a move the frame makes itself started, in the window's coordinates.
    std::optional<QPoint> mDragStart;
};
