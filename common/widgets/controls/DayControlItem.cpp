/*
 * Draws one weekday's toggle and handles its click: the state flips, the pulse starts, and then
 * toggled tells the owner. The pulse animates the widget's own geometry, so it moves the frame
 * that the parent laid out and returns it to where it began. Setting the state from code only
 * repaints, without pulse or signal.
 */
#include "DayControlItem.h"

#include "KitImages.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace {

constexpr int kPulseGrowth = 3;
constexpr int kGrowMs = 100;
constexpr int kShrinkMs = 50;
constexpr int kLabelPointSize = 10;
constexpr int kLabelTopOffset = 5;
// Room on either side of the name, so that it does not touch the plate's rounded edge.
constexpr int kLabelSideMargin = 4;

// The caller sets the start and end values; the group that takes the animation then owns it.
QPropertyAnimation* step(QWidget* target, int milliseconds) {
    auto* animation = new QPropertyAnimation(target, "geometry");
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
}

} // namespace

DayControlItem::DayControlItem(int day, QWidget* parent) : QWidget(parent), mDay(day) {
    setObjectName(dayName(day));
    setAccessibleName(dayName(day));
}

// An empty string for a day outside 0 to 6, which keeps the array access in range.
QString DayControlItem::dayName(int day) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return day >= 0 && day < 7 ? QString::fromLatin1(names[day]) : QString();
}

QFont DayControlItem::labelFont() const {
    QFont label = font();
    label.setPointSize(kLabelPointSize);
    return label;
}

// Measured with the same font that paintEvent() uses, plus 4 pixels on either side: a name 62
// pixels wide needs 70.
int DayControlItem::labelWidth() const {
    return QFontMetrics(labelFont()).horizontalAdvance(dayName(mDay)) + 2 * kLabelSideMargin;
}

void DayControlItem::setState(bool on) {
    if (mState == on)
        return;
    mState = on;
    update();
}

bool DayControlItem::isPulsing() const {
    return mPulse && mPulse->state() == QAbstractAnimation::Running;
}

void DayControlItem::startAnimations() {
    // During a pulse geometry() is an in-between frame; starting again from it would make that the
    // resting frame and the item would end up enlarged.
    if (isPulsing())
        return;
    const QRect frame = geometry();
    // A frame at (60, 0) of 60 by 40 grows to one at (57, -3) of 66 by 46.
    const QRect grown = frame.adjusted(-kPulseGrowth, -kPulseGrowth, kPulseGrowth, kPulseGrowth);
    // The finished group takes its two animations with it; on the first click the pointer is null
    // and this does nothing.
    delete mPulse;
    mPulse = new QSequentialAnimationGroup(this);
    QPropertyAnimation* grow = step(this, kGrowMs);
    grow->setStartValue(frame);
    grow->setEndValue(grown);
    QPropertyAnimation* shrink = step(this, kShrinkMs);
    shrink->setStartValue(grown);
    shrink->setEndValue(frame);
    mPulse->addAnimation(grow);
    mPulse->addAnimation(shrink);
    mPulse->start();
}

void DayControlItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), KitImages::imageNamed(mState ? "DaySelected" : "DayDeselected"));
    painter.setFont(labelFont());
    painter.setPen(QColor(64, 64, 64));
    painter.drawText(rect().adjusted(0, kLabelTopOffset, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     dayName(mDay));
}

void DayControlItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The state must change before toggled is emitted, because DayControl reads it back in its
    // slot.
    setState(!mState);
    startAnimations();
    emit toggled(mDay);
}
