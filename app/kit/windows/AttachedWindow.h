#pragma once

#include "AttachedGeometry.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QWidget>

class QImage;

// A frameless, translucent tool window that carries one view beside a point of another window (or
// of the screen), like a balloon: on a given side of the point or on the side where it fits, with
// room for a pointer on the edge facing the point and a rounded, bordered background. Every change
// of a geometry property places and draws it again; the decisions are AttachedGeometry's.
class AttachedWindow : public QWidget {
    Q_OBJECT
public:
    // The point is in the window's coordinates, or on the screen without a window. The view becomes
    // the window's child.
    AttachedWindow(QWidget* view, const QPointF& point, QWidget* window = nullptr,
                   AttachedGeometry::Side side = AttachedGeometry::Automatic, qreal distance = 0);

    const AttachedGeometry& attachedGeometry() const { return mGeometry; }
    AttachedGeometry::Side side() const { return mSide; }
    QWidget* view() const { return mView; }

    QColor borderColor() const { return mBorderColor; }
    void setBorderColor(const QColor& color);
    QBrush windowBackgroundColor() const { return mFill; }
    void setBackgroundColor(const QColor& color);
    // A null image changes nothing; otherwise the image, tiled, becomes the fill.
    void setBackgroundImage(const QImage& image);
    void setBorderWidth(qreal width);
    void setViewMargin(qreal margin);
    void setArrowBaseWidth(qreal width);
    void setArrowHeight(qreal height);
    void setHasArrow(bool has);
    void setCornerRadius(qreal radius);
    void setDrawsRoundCornerBesideArrow(bool draws);
    // Moves the attachment; Automatic chooses the side again.
    void setPoint(const QPointF& point, AttachedGeometry::Side side);
    // The balloon belongs to the window it points into: closing it from the keyboard closes that
    // window, and closes the balloon alone only when it points at the screen.
    void performClose();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseSide();
    void redisplay();
    QPointF pointOnScreen() const;

    QPointer<QWidget> mView;
    QPointer<QWidget> mWindow;
    QPointF mPoint;
    AttachedGeometry::Side mSide;
    qreal mDistance;
    AttachedGeometry mGeometry;
    QRectF mViewFrame;
    QColor mBorderColor = Qt::white;
    QBrush mFill = QColor::fromRgbF(0.1, 0.1, 0.1, 0.75);
};
