#pragma once

#include <QPainterPath>
#include <QScrollBar>

class QStyleOptionSlider;

// The lists' custom-drawn scroll bar: a light gradient slot, a rounded grey gradient knob, and
// drawn arrow buttons, the one next to the slot cut round where the slot ends. Every part lies
// where the style's scroll-bar layout puts it (QStyle::subControlRect), so the buttons follow
// the style's arrangement. Drawn by its real orientation. WidgetKitFactory puts it into
// scroll views.
class iTunesScroller : public QScrollBar {
    Q_OBJECT
public:
    // The parts it draws, numbered as the scroll bar's parts are in its design.
    enum Part { Knob = 2, DecrementLine = 4, IncrementLine = 5, KnobSlot = 6 };
    enum Arrow { IncrementArrow = 0, DecrementArrow = 1 };

    explicit iTunesScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Where the style lays the part out.
    QRect rectForPart(Part part) const;
    // The knob is drawn only while the bar can scroll and has room for every part.
    bool hasAllParts() const;
    // Draws the slot (never highlighted) or the knob; a request for any other part is a fault of
    // the caller: it stops a debug build and draws nothing otherwise.
    void drawPart(QPainter& painter, int part, bool highlight);

    // The shapes of the arrow buttons in their part rectangles.
    static QPolygonF incrementTriangle(const QRectF& part, Qt::Orientation orientation);
    static QPolygonF decrementTriangle(const QRectF& part, Qt::Orientation orientation);
    // The decrement button with the cut towards the slot, which lies after it (below, or to the
    // right) or before it.
    static QPainterPath decrementBody(const QRectF& part, Qt::Orientation orientation, bool slotAfter);
    // Its edge line: along its left (or top) edge from the far end, and round the cut.
    static QPainterPath decrementEdge(const QRectF& part, Qt::Orientation orientation, bool slotAfter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStyleOptionSlider styleOption() const;
    bool isPressed(Part part) const;
    QColor edgeColor(bool pressed) const;
    void drawKnob(QPainter& painter);
    void drawKnobSlotInRect(QPainter& painter, const QRectF& slot);
    void drawArrow(QPainter& painter, Arrow arrow, bool highlight);
    void drawIncremental(QPainter& painter, bool highlight);
    void drawDecremental(QPainter& painter, bool highlight);
};
