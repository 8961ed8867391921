#include "SidewaysScroller.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Narrow enough for any screen: what the row cannot show is scrolled to.
constexpr int kMinimumWidth = 80;

} // namespace

SidewaysScroller::SidewaysScroller(QWidget* row, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    setWidget(row);
    // The area fills its row's ground by default; the window's ground is what the row stands on.
    row->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A control of the row that shows or hides changes the height the row needs.
    row->installEventFilter(this);
    fitHeight();
}

QSize SidewaysScroller::sizeHint() const {
    return {widget()->sizeHint().width(), neededHeight()};
}

QSize SidewaysScroller::minimumSizeHint() const {
    return {kMinimumWidth, neededHeight()};
}

// A row of wrapped texts is as tall as the width it is laid out at asks.
int SidewaysScroller::neededHeight() const {
    const QWidget* row = widget();
    const int rowWidth = std::max(viewport()->width(), row->minimumSizeHint().width());
    const int rowHeight = row->hasHeightForWidth() ? row->heightForWidth(rowWidth) : row->sizeHint().height();
    const bool scrolls = row->minimumSizeHint().width() > viewport()->width();
    return rowHeight + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
}

void SidewaysScroller::fitHeight() {
    if (height() != neededHeight())
        setFixedHeight(neededHeight());
}

void SidewaysScroller::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

bool SidewaysScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QScrollArea::eventFilter(watched, event);
}
