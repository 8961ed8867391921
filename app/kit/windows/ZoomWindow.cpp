/*
 * Animates a picture of a window in place of the window itself. Both zooms build a label from the
 * window's contents and run its geometry to the end rectangle; the end of the animation closes the
 * label, which deletes it. Zooming on relies on that deletion to show the real window.
 */
#include "ZoomWindow.h"

#include <QGuiApplication>
#include <QPropertyAnimation>

int ZoomWindow::animationResizeTime(int baseMs, Qt::KeyboardModifiers modifiers) {
    // With a base of 200 this gives 80 ms, or 1000 ms with Shift held.
    return static_cast<int>(baseMs * ((modifiers & Qt::ShiftModifier) ? 5.0 : 0.4));
}

ZoomWindow::ZoomWindow(QWidget* window, const QRect& start)
    : QLabel(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setScaledContents(true);
    setPixmap(window->grab());
    setWindowFlag(Qt::WindowStaysOnTopHint, window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    setGeometry(start);
}

void ZoomWindow::animateTo(const QRect& end) {
    show();
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(animationResizeTime(kBaseMs, QGuiApplication::queryKeyboardModifiers()));
    // No start value is set, so the animation begins at the geometry given in the constructor.
    animation->setEndValue(end);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start();
}

void ZoomWindow::zoomOnFromRect(QWidget* window, const QRect& from) {
    if (window->isVisible())
        return;
    auto* zoom = new ZoomWindow(window, from);
    const QRect frame = window->geometry();
    // The window is the connection's context, so nothing is called if it is destroyed before the
    // picture.
    connect(zoom, &QObject::destroyed, window, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
    zoom->animateTo(frame);
}

void ZoomWindow::zoomOffToRect(QWidget* window, const QRect& to) {
    if (!window->isVisible())
        return;
    auto* zoom = new ZoomWindow(window, window->geometry());
    // Hidden only after the constructor has grabbed its contents and read its flags.
    window->hide();
    zoom->animateTo(to);
}
