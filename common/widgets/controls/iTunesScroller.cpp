/*
 * Replaces the style's drawing of a scroll bar while leaving its layout and input handling to Qt.
 * paintEvent draws the side lines, the slot, the two arrow buttons and finally the knob, and asks
 * rectForPart for the place of each part. The button shapes are computed by static functions from
 * a rectangle and an orientation alone. The painter is shared by all steps, so each sets the pen
 * and brush it needs.
 */
#include "iTunesScroller.h"

#include "ColorGradient.h"
#include "GradientFill.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

// The knob's corner radius at the regular and at smaller control sizes.
constexpr qreal regularKnobRadius = 6.5;
constexpr qreal smallKnobRadius = 4.5;
// A bar at least this thick is of the regular control size.
constexpr int regularThickness = 13;

QColor grey(double white, double alpha = 1.0) {
    return QColor::fromRgbF(white, white, white, alpha);
}

const QColor lightGrey = grey(2.0 / 3);
const QColor darkGrey = grey(1.0 / 3);

QStyle::SubControl subControlOf(iTunesScroller::Part part) {
    switch (part) {
    case iTunesScroller::Knob:
        return QStyle::SC_ScrollBarSlider;
    case iTunesScroller::DecrementLine:
        return QStyle::SC_ScrollBarSubLine;
    case iTunesScroller::IncrementLine:
        return QStyle::SC_ScrollBarAddLine;
    case iTunesScroller::KnobSlot:
        return QStyle::SC_ScrollBarGroove;
    }
    return QStyle::SC_None;
}

} // namespace

iTunesScroller::iTunesScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

// Built anew on each call, so that the rectangles taken from it follow the bar's current size,
// range and value.
QStyleOptionSlider iTunesScroller::styleOption() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return option;
}

QRect iTunesScroller::rectForPart(Part part) const {
    const QStyleOptionSlider option = styleOption();
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, subControlOf(part), this);
}

// A bar whose minimum equals its maximum has nothing to scroll. The containment test also fails
// when the style leaves the slot too short for the knob.
bool iTunesScroller::hasAllParts() const {
    const QRect knob = rectForPart(Knob);
    return maximum() > minimum() && !knob.isEmpty() && rectForPart(KnobSlot).contains(knob);
}

bool iTunesScroller::isPressed(Part part) const {
    const QStyleOptionSlider option = styleOption();
    return (option.activeSubControls & subControlOf(part)) && (option.state & QStyle::State_Sunken);
}

QColor iTunesScroller::edgeColor(bool pressed) const {
    // The application's state is tested before the argument, so in the background both values give
    // the same grey.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return grey(0.6);
    return pressed ? QColor::fromRgbF(0.51f, 0.576f, 0.675f) : grey(0.663);
}

// The base class is not called, so whatever is not drawn here does not appear.
void iTunesScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(grey(0.51, 0.35), 1));
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (orientation() == Qt::Vertical) {
        painter.drawLine(bounds.topLeft(), bounds.bottomLeft());
        painter.drawLine(bounds.topRight(), bounds.bottomRight());
    } else {
        painter.drawLine(bounds.bottomLeft(), bounds.bottomRight());
        painter.drawLine(bounds.topLeft(), bounds.topRight());
    }
    // The slot comes first because the decrement button's body reaches into it and the knob lies
    // on top of it.
    drawPart(painter, KnobSlot, false);
    drawArrow(painter, IncrementArrow, isPressed(IncrementLine));
    drawArrow(painter, DecrementArrow, isPressed(DecrementLine));
    drawPart(painter, Knob, false);
}

void iTunesScroller::drawPart(QPainter& painter, int part, bool highlight) {
    if (part == KnobSlot && !highlight) {
        drawKnobSlotInRect(painter, rectForPart(KnobSlot));
        return;
    }
    // The highlight flag makes no difference to the knob, whereas a highlighted slot falls through
    // to the assertion below.
    if (part == Knob) {
        drawKnob(painter);
        return;
    }
    Q_ASSERT_X(false, "iTunesScroller::drawPart",
               qPrintable(QString("unexpected drawPart: part %1, highlight %2").arg(part).arg(highlight)));
}

void iTunesScroller::drawKnobSlotInRect(QPainter& painter, const QRectF& slot) {
    // Halfway between the light grey and white: (2/3 + 1) / 2, about 0.83 in each channel.
    const QColor slotEnd = QColor::fromRgbF((lightGrey.redF() + 1) / 2, (lightGrey.greenF() + 1) / 2,
                                            (lightGrey.blueF() + 1) / 2);
    // The angle depends on the orientation so that the shading runs across the bar's thickness,
    // not along its length.
    ColorGradient::gradientWithBeginningColor(Qt::white, slotEnd)
        .fillRect(painter, slot, orientation() == Qt::Vertical ? 0 : 90);
    painter.setPen(QPen(lightGrey, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(slot.adjusted(0.5, 0.5, -0.5, -0.5));
}

void iTunesScroller::drawKnob(QPainter& painter) {
    if (!hasAllParts())
        return;
    const QRectF knob = rectForPart(Knob);
    // The thickness is the side across the scrolling direction, so the knob's length never affects
    // the radius: a vertical bar 15 wide gets 6.5, one 12 wide gets 4.5.
    const int thickness = orientation() == Qt::Vertical ? width() : height();
    const QPainterPath path = GradientFill::bezierPathWithRoundedRect(
        knob, thickness >= regularThickness ? regularKnobRadius : smallKnobRadius);
    painter.save();
    // The clip cuts the gradient to the rounded shape and hides the outer half of the stroke, so
    // 0.75 of its 1.5 width shows, inside the edge. The save and restore around it keep the clip
    // from affecting later drawing.
    painter.setClipPath(path, Qt::IntersectClip);
    GradientFill::linearGradientFill(painter, knob, lightGrey, darkGrey, orientation() == Qt::Horizontal);
    painter.strokePath(path, QPen(darkGrey, 1.5));
    painter.restore();
}

void iTunesScroller::drawArrow(QPainter& painter, Arrow arrow, bool highlight) {
    if (arrow == IncrementArrow)
        drawIncremental(painter, highlight);
    else
        drawDecremental(painter, highlight);
}

// The tip points down in a vertical bar and right in a horizontal one. For a vertical part of 15
// by 16 at the origin, the tip is at (7, 10.5), its x rounded down from 7.5, and the base runs
// from (4, 5) to (11, 5).
QPolygonF iTunesScroller::incrementTriangle(const QRectF& part, Qt::Orientation orientation) {
    const qreal x = part.x(), y = part.y(), w = part.width(), h = part.height();
    if (orientation == Qt::Vertical)
        return QPolygonF({QPointF(std::floor(x + w / 2), y + h / 2 + 2.5),
                          QPointF(x + w / 2 + 3.5, y + h / 2 - 3), QPointF(x + w / 2 - 3.5, y + h / 2 - 3)});
    return QPolygonF({QPointF(std::floor(x + w / 2 + 2.5), y + h / 2),
                      QPointF(x + w / 2 - 3, y + h / 2 + 3.5), QPointF(x + w / 2 - 3, y + h / 2 - 3.5)});
}

// The mirror image of incrementTriangle: the same 15 by 16 part has its tip at (7, 5.5) and its
// base at y 11.
QPolygonF iTunesScroller::decrementTriangle(const QRectF& part, Qt::Orientation orientation) {
    const qreal x = part.x(), y = part.y(), w = part.width(), h = part.height();
    if (orientation == Qt::Vertical)
        return QPolygonF({QPointF(std::floor(x + w / 2), y + h / 2 - 2.5),
                          QPointF(x + w / 2 + 3.5, y + h / 2 + 3), QPointF(x + w / 2 - 3.5, y + h / 2 + 3)});
    return QPolygonF({QPointF(std::floor(x + w / 2 - 2.5), y + h / 2),
                      QPointF(x + w / 2 + 3, y + h / 2 + 3.5), QPointF(x + w / 2 + 3, y + h / 2 - 3.5)});
}

// The cut is a half circle as wide as the button, half a button's length into the slot, its
// round side towards the button, so that the slot's rounded end sits in it.
QPainterPath iTunesScroller::decrementBody(const QRectF& part, Qt::Orientation orientation, bool slotAfter) {
    const qreal x = part.x(), y = part.y(), w = part.width(), h = part.height();
    QPainterPath path;
    if (orientation == Qt::Vertical) {
        // For a 15 by 16 button at the origin with the slot below, r is 7 and the centre is (7.5,
        // 24). The sides run down to y 24 and the cut rises to y 17, so it stays just clear of the
        // button's own rectangle.
        const qreal r = std::floor(w / 2);
        const QPointF centre(x + w / 2, slotAfter ? y + h + h / 2 : y - h / 2);
        const qreal far = slotAfter ? y : y + h;
        path.moveTo(x, centre.y());
        path.lineTo(x, far);
        path.lineTo(x + w, far);
        path.lineTo(x + w, centre.y());
        // Qt counts arc angles counterclockwise from three o'clock. Starting at the right, +180
        // passes over the top and -180 under the bottom, so the round side faces the button in
        // both cases.
        path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 0, slotAfter ? 180 : -180);
    } else {
        const qreal r = std::floor(h / 2);
        const QPointF centre(slotAfter ? x + w + w / 2 : x - w / 2, y + h / 2);
        const qreal far = slotAfter ? x : x + w;
        path.moveTo(centre.x(), y);
        path.lineTo(far, y);
        path.lineTo(far, y + h);
        path.lineTo(centre.x(), y + h);
        // The arc starts at the bottom of the circle, where the outline has arrived, and passes
        // through its left side when the slot is to the right.
        path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 270, slotAfter ? -180 : 180);
    }
    path.closeSubpath();
    return path;
}

// Centre and radius must stay the same as in decrementBody, or the line would leave the rim of the
// cut. The path is left open, since closing it would add a stroke across the cut.
QPainterPath iTunesScroller::decrementEdge(const QRectF& part, Qt::Orientation orientation, bool slotAfter) {
    const qreal x = part.x(), y = part.y(), w = part.width(), h = part.height();
    QPainterPath path;
    if (orientation == Qt::Vertical) {
        const qreal r = std::floor(w / 2);
        const QPointF centre(x + w / 2, slotAfter ? y + h + h / 2 : y - h / 2);
        // The 0.5 keeps the straight part on whole pixels. In a button 15 wide the arc starts at
        // 7.5 - 7 = 0.5, exactly where the line ends.
        path.moveTo(x + 0.5, slotAfter ? y : y + h);
        path.lineTo(x + 0.5, centre.y());
        path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, slotAfter ? -180 : 180);
    } else {
        const qreal r = std::floor(h / 2);
        const QPointF centre(slotAfter ? x + w + w / 2 : x - w / 2, y + h / 2);
        path.moveTo(slotAfter ? x : x + w, y + 0.5);
        path.lineTo(centre.x(), y + 0.5);
        path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90, slotAfter ? 180 : -180);
    }
    return path;
}

void iTunesScroller::drawIncremental(QPainter& painter, bool highlight) {
    const QRectF part = rectForPart(IncrementLine);
    // A style may lay out no such button; the empty rectangle then means nothing is drawn.
    if (part.isEmpty())
        return;
    painter.fillRect(part, grey(1.0 / 3, 0.3));
    painter.setPen(QPen(edgeColor(highlight), 1));
    if (orientation() == Qt::Vertical)
        painter.drawLine(QPointF(part.x() + 0.5, part.bottom()), QPointF(part.x() + 0.5, part.y()));
    else
        painter.drawLine(QPointF(part.right(), part.y() + 0.5), QPointF(part.x(), part.y() + 0.5));
    // Without a pen the triangle is filled only, and the edge line's colour does not outline it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkGrey);
    painter.drawPolygon(incrementTriangle(part, orientation()));
}

void iTunesScroller::drawDecremental(QPainter& painter, bool highlight) {
    const QRectF part = rectForPart(DecrementLine);
    if (part.isEmpty())
        return;
    // Styles differ in where they put this button, so its side is found by comparing centres: a
    // button centred at y 8 with a slot centred at y 100 has the slot after it. Body and edge must
    // get the same answer, or the line would not follow the cut.
    const QRectF slot = rectForPart(KnobSlot);
    const bool slotAfter = orientation() == Qt::Vertical ? slot.center().y() > part.center().y()
                                                         : slot.center().x() > part.center().x();
    painter.fillPath(decrementBody(part, orientation(), slotAfter), grey(1.0 / 3, 0.3));
    painter.strokePath(decrementEdge(part, orientation(), slotAfter), QPen(edgeColor(highlight), 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkGrey);
    painter.drawPolygon(decrementTriangle(part, orientation()));
}
