#pragma once

#include "EtchedTextCell.h"
#include "WindowFrameView.h"

class ImageButton;

// The heads-up window's frame: a dark rounded body (radius 6.5) under a 19-point grey title
// bar with the window's title in white, a small close button at its top left that hides the
// window, and, for a resizable window, three light lines in the bottom-right corner.
class HUDFrame : public WindowFrameView {
    Q_OBJECT
public:
    explicit HUDFrame(QWidget* window);

    ImageButton* closeButton() const { return mCloseButton; }

protected:
    QRectF contentRectInFrame(const QSizeF& frame) const override;
    qreal titleBarHeight() const override;
    QPainterPath clippingPath() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawTitleBar(QPainter& painter);
    void drawResizeIndicators(QPainter& painter);

    EtchedTextCell mTitleCell;
    ImageButton* mCloseButton;
};
