#pragma once

#include "ColorGradient.h"
#include "EtchedTextCell.h"
#include "WindowFrameView.h"

// The flat window's frame: a light grey body (corner radius 5) with a unified gradient title
// bar and, when given heights, a bottom bar and a middle bar drawn the same way. The bars'
// heights change only the drawing; the content always starts under the standard 25-point
// title bar. The title is black, fainter while the window is not active.
class BarFrame : public WindowFrameView {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 5;

    explicit BarFrame(QWidget* window);

    qreal titleBarHeight() const override { return mTitleBarHeight; }
    void setTitleBarHeight(qreal height);
    qreal bottomBarHeight() const { return mBottomBarHeight; }
    void setBottomBarHeight(qreal height);
    qreal midBarHeight() const { return mMidBarHeight; }
    qreal midBarOriginY() const { return mMidBarOriginY; }
    // The middle bar lies its origin above the bottom bar; a height of 0 hides it.
    void setMidBarHeight(qreal height, qreal originY);

    static QColor backgroundColor();
    static QColor gradientStartColor();
    static QColor gradientEndColor();
    static QColor gradient2StartColor();
    static QColor gradient2EndColor();
    static QColor edgeColor();
    static QColor bottomEdgeColor();
    static QColor topWindowEdgeColor();
    static QColor bottomWindowEdgeColor();
    QColor titleColor() const;

protected:
    QRectF contentRectInFrame(const QSizeF& frame) const override;
    QPainterPath clippingPath() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawTitleBar(QPainter& painter, const QRectF& bar);
    void drawBottomBar(QPainter& painter, const QRectF& bar);
    void drawMidBar(QPainter& painter, const QRectF& bar);
    void drawBarBands(QPainter& painter, const QRectF& bar);
    void drawGradients(QPainter& painter, const QRectF& band);
    void drawTitle(QPainter& painter, const QRectF& bar);
    void drawGrowBox(QPainter& painter);

    qreal mTitleBarHeight = 25;
    qreal mBottomBarHeight = 0;
    qreal mMidBarHeight = 0;
    qreal mMidBarOriginY = 0;
    ColorGradient mInnerGradient;
    ColorGradient mOuterGradient;
    EtchedTextCell mTitleCell;
};
