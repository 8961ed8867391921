/*
 * Draws a window's polished background from small images and reports left clicks anywhere in the
 * window. The version string picks one of three background kinds at construction; windowDidResize
 * then prepares mBackground for that kind, and paintEvent copies or tiles it. Showing the window
 * installs an event filter on its native handle, from which closeInfoWindow is emitted.
 */
#include "TSPolishedWindow.h"

#include "KitImages.h"
#include "TSUtility.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace {

// The top and bottom strips are built at least this wide from their middle images.
constexpr int smallestStripWidth = 300;

struct ImageSet {
    QImage topLeft, topMiddle, topRight, bottomLeft, bottomMiddle, bottomRight;
};

// The flat set uses the same names with a prefix, so both sets need the same six pieces.
ImageSet imageSet(bool flat) {
    const QString prefix = flat ? "flat_" : "";
    const auto named = [&prefix](const char* name) { return KitImages::imageNamed(prefix + name); };
    return {named("top_left"),    named("top_middle"),    named("top_right"),
            named("bottom_left"), named("bottom_middle"), named("bottom_right")};
}

// A strip of the middle image repeated across at least the given width.
QImage strip(const QImage& middle, int width) {
    // The result can be wider than asked for, so callers pass a source rectangle to cut it to the
    // span they need.
    QImage image(std::max(width, smallestStripWidth), middle.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QBrush(middle));
    return image;
}

// The cast holds only for mouse events; eventFilter tests the type before calling this.
bool isLeftButton(const QEvent* event) {
    return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

TSPolishedWindow::TSPolishedWindow(bool flat, QWidget* parent)
    : QWidget(parent, Qt::Window), mFlat(flat),
      mBackgroundKind(backgroundForVersion(TSUtility::MacOSVersionWithBugfix())) {
    setMinSize(QSize(0, 0));
    // Prepares the background straight away, without waiting for a resize event.
    windowDidResize();
}

void TSPolishedWindow::setFlat(bool flat) {
    mFlat = flat;
    // The size is unchanged here, so no resize event would rebuild the image for the new style.
    windowDidResize();
    update();
}

void TSPolishedWindow::setMinSize(const QSize& size) {
    // Each side is raised to minimumSide on its own, so the constructor's (0,0) gives a square of
    // that side.
    setMinimumSize(std::max(size.width(), minimumSide), std::max(size.height(), minimumSide));
}

TSPolishedWindow::Background TSPolishedWindow::backgroundForVersion(const QString& version) {
    // This one must match exactly, while the next takes any string with its prefix: "10.7.5" gets
    // Sized and "10.8.2" gets System.
    if (version == QLatin1String("10.7.4"))
        return Background::TopMiddlePattern;
    if (version.startsWith(QLatin1String("10.8")))
        return Background::System;
    return Background::Sized;
}

QImage TSPolishedWindow::sizedPolishedBackground(const QSize& size, bool flat) {
    const ImageSet set = imageSet(flat);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The body takes the colour of the top strip's first pixel, or light grey when that image
    // couldn't be loaded.
    image.fill(set.topMiddle.isNull() ? Qt::lightGray : set.topMiddle.pixelColor(0, 0));
    QPainter painter(&image);
    const int w = size.width();
    const int h = size.height();
    // The side images are stretched to the full height; the strips and corners drawn later cover
    // their ends.
    if (flat) {
        const QImage left = KitImages::imageNamed("middle_left");
        const QImage right = KitImages::imageNamed("middle_right");
        painter.drawImage(QRect(0, 0, left.width(), h), left);
        painter.drawImage(QRect(w - right.width(), 0, right.width(), h), right);
    }
    // With corners 10 wide and a window 200 wide the span is 180: strip makes 300 pixels and the
    // first 180 are drawn. A window no wider than its corners gets no strip.
    const int topSpan = w - set.topLeft.width() - set.topRight.width();
    if (topSpan > 0)
        painter.drawImage(QPoint(set.topLeft.width(), 0), strip(set.topMiddle, topSpan),
                          QRect(0, 0, topSpan, set.topMiddle.height()));
    const int bottomSpan = w - set.bottomLeft.width() - set.bottomRight.width();
    if (bottomSpan > 0)
        painter.drawImage(QPoint(set.bottomLeft.width(), h - set.bottomMiddle.height()),
                          strip(set.bottomMiddle, bottomSpan),
                          QRect(0, 0, bottomSpan, set.bottomMiddle.height()));
    // Corners come last so that they lie over the sides and strips; the right and bottom ones are
    // placed back from the far edges by their own size.
    painter.drawImage(QPoint(0, 0), set.topLeft);
    painter.drawImage(QPoint(w - set.topRight.width(), 0), set.topRight);
    painter.drawImage(QPoint(0, h - set.bottomLeft.height()), set.bottomLeft);
    painter.drawImage(QPoint(w - set.bottomRight.width(), h - set.bottomRight.height()), set.bottomRight);
    return image;
}

void TSPolishedWindow::windowDidResize() {
    switch (mBackgroundKind) {
    case Background::Sized:
        mBackground = sizedPolishedBackground(size(), mFlat);
        break;
    case Background::TopMiddlePattern:
        // The pattern doesn't depend on the window's size, since paintEvent tiles it.
        mBackground = KitImages::imageNamed("top_middle");
        break;
    case Background::System:
        // A null image makes paintEvent draw nothing, which leaves the widget's ordinary
        // background.
        mBackground = QImage();
        break;
    }
}

void TSPolishedWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    windowDidResize();
}

void TSPolishedWindow::paintEvent(QPaintEvent*) {
    if (mBackground.isNull())
        return;
    QPainter painter(this);
    if (mBackgroundKind == Background::TopMiddlePattern)
        painter.fillRect(rect(), QBrush(mBackground));
    else
        painter.drawImage(QPoint(0, 0), mBackground);
}

// Every press and release reaches the window before any of its views.
void TSPolishedWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native handle exists by the time the window is shown. Installing the same filter at a
    // later show moves it to the front and doesn't add a second one.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
}

bool TSPolishedWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the button because isLeftButton casts the event. A full click
    // emits the signal twice, on press and on release.
    if (watched == windowHandle() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        isLeftButton(event))
        emit closeInfoWindow();
    // The event isn't consumed, so the view under the pointer still receives the click.
    return QWidget::eventFilter(watched, event);
}
