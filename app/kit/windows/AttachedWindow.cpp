/*
 * Keeps a balloon window in step with its AttachedGeometry. A setter changes the geometry object,
 * then redisplay asks it for the window's and the view's frames, moves both and schedules a paint,
 * which draws the background around the same stored view frame. The side has to be a concrete one
 * before redisplay runs, so the constructor and setPoint resolve Automatic first. The other
 * setters keep the side already chosen.
 */
#include "AttachedWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

AttachedWindow::AttachedWindow(QWidget* view, const QPointF& point, QWidget* window,
                               AttachedGeometry::Side side, qreal distance)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), mView(view), mWindow(window), mPoint(point),
      mSide(side), mDistance(distance), mGeometry(view ? view->size() : QSize()) {
    // Lets what lies behind show outside the rounded outline and through a fill that is partly
    // clear.
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("AttachedWindow"));
    // The view has to be a child before redisplay, which gives it a frame in this window's own
    // coordinates.
    if (mView)
        mView->setParent(this);
    if (mSide == AttachedGeometry::Automatic)
        chooseSide();
    redisplay();
}

// The pointer to the window turns null when that window is destroyed, and the balloon then closes
// itself.
void AttachedWindow::performClose() {
    if (mWindow)
        mWindow->close();
    else
        close();
}

void AttachedWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Close)) {
        performClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Mapped again at each call, so a redisplay uses where the window is at that moment. With a
// window, the point is rounded to whole pixels first.
QPointF AttachedWindow::pointOnScreen() const {
    return mWindow ? QPointF(mWindow->mapToGlobal(mPoint.toPoint())) : mPoint;
}

// Chosen against the attached-to window's screen and frame, else the primary screen's.
void AttachedWindow::chooseSide() {
    QScreen* screen = mWindow && mWindow->screen() ? mWindow->screen() : QGuiApplication::primaryScreen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
    const QRectF reference = mWindow ? QRectF(mWindow->frameGeometry()) : visible;
    mSide = mGeometry.bestSide(pointOnScreen(), mDistance, visible, reference);
}

void AttachedWindow::redisplay() {
    // The view's frame is stored unrounded, for paintEvent to derive the outline from; only the
    // widgets' own geometry is rounded.
    const AttachedGeometry::Frames frames = mGeometry.frames(mSide, pointOnScreen(), mDistance);
    setGeometry(frames.window.toRect());
    mViewFrame = frames.view;
    if (mView)
        mView->setGeometry(mViewFrame.toRect());
    update();
}

void AttachedWindow::setBorderColor(const QColor& color) {
    mBorderColor = color;
    update();
}

void AttachedWindow::setBackgroundColor(const QColor& color) {
    mFill = color;
    update();
}

void AttachedWindow::setBackgroundImage(const QImage& image) {
    if (image.isNull())
        return;
    mFill = QBrush(image);
    update();
}

// A repaint is enough: the border lies inside the margin, so neither frame changes.
void AttachedWindow::setBorderWidth(qreal width) {
    mGeometry.setBorderWidth(width);
    update();
}

void AttachedWindow::setViewMargin(qreal margin) {
    mGeometry.setViewMargin(margin);
    redisplay();
}

void AttachedWindow::setArrowBaseWidth(qreal width) {
    mGeometry.setArrowBaseWidth(width);
    redisplay();
}

void AttachedWindow::setArrowHeight(qreal height) {
    mGeometry.setArrowHeight(height);
    redisplay();
}

void AttachedWindow::setHasArrow(bool has) {
    mGeometry.setHasArrow(has);
    redisplay();
}

void AttachedWindow::setCornerRadius(qreal radius) {
    mGeometry.setCornerRadius(radius);
    redisplay();
}

void AttachedWindow::setDrawsRoundCornerBesideArrow(bool draws) {
    mGeometry.setDrawsRoundCornerBesideArrow(draws);
    redisplay();
}

void AttachedWindow::setPoint(const QPointF& point, AttachedGeometry::Side side) {
    // The point is stored before the side is chosen, because chooseSide reads it through
    // pointOnScreen.
    mPoint = point;
    mSide = side;
    if (mSide == AttachedGeometry::Automatic)
        chooseSide();
    redisplay();
}

// The border is stroked twice as wide as it is and clipped to the outline, so only its inner half
// shows and it never leaves the margin.
void AttachedWindow::paintEvent(QPaintEvent*) {
    QPainterPath outline;
    outline.addRoundedRect(mGeometry.backgroundRect(mViewFrame), AttachedGeometry::kBackgroundRadius,
                           AttachedGeometry::kBackgroundRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline);
    painter.fillPath(outline, mFill);
    // Qt draws a pen of width 0 as a line one pixel wide, so no border means not stroking at all.
    if (mGeometry.borderWidth() <= 0)
        return;
    // A border of 2 takes a pen of 4: two points fall on each side of the outline and the clip
    // removes the outer two.
    painter.strokePath(outline, QPen(mBorderColor, 2 * mGeometry.borderWidth()));
}
