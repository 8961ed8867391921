/*
 * Breaks the items into rows and stacks the rows from the top. The one routine, arrange, serves
 * both heightForWidth, which only measures, and setGeometry, which also places, so the height
 * reported for a width comes from the same row breaks as the final layout. Empty items, such as
 * hidden widgets, take neither room nor spacing.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace {

// An item waiting in the current row. Its width starts as the one it asks for and may grow when
// the row ends.
struct Placed {
    QLayoutItem* item;
    int width;
};

int heightAt(QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), mHorizontalSpacing(horizontalSpacing), mVerticalSpacing(verticalSpacing) {}

// The layout owns the items it still holds; one removed with takeAt belongs to the caller.
FlowLayout::~FlowLayout() {
    qDeleteAll(mItems);
}

void FlowLayout::addItem(QLayoutItem* item) {
    mItems.append(item);
}

int FlowLayout::count() const {
    return int(mItems.size());
}

// Gives null for an index out of range, which is how Qt's own loops over a layout find the end.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return mItems.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// As narrow as its widest item: any narrower and that item would be cut.
QSize FlowLayout::minimumSize() const {
    // The height is that of the tallest minimum alone. The extra rows a narrow width needs are
    // reported by heightForWidth.
    QSize least;
    for (const QLayoutItem* item : mItems)
        if (!item->isEmpty())
            least = least.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return least + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// All in one row.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : mItems) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? mHorizontalSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    // The base class records the rectangle, which geometry() then returns.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int top = area.top();
    QList<Placed> row;
    int rowWidth = 0;
    // Finishes the collected row: shares out its spare width, finds its height, places it if
    // asked, and moves top below it.
    const auto endRow = [&] {
        if (row.isEmpty())
            return;
        int expanding = 0;
        for (const Placed& each : row)
            expanding += (each.item->expandingDirections() & Qt::Horizontal) ? 1 : 0;
        // Negative without the limit when a lone item's minimum is wider than the area.
        const int spare = std::max(0, area.width() - rowWidth);
        int height = 0;
        for (Placed& each : row) {
            // Whole pixels only: 100 spare among three expanding items gives 33 each and leaves
            // one pixel unused at the right.
            if (expanding > 0 && (each.item->expandingDirections() & Qt::Horizontal))
                each.width += spare / expanding;
            // Measured after the widening, since a wrapped text may need fewer lines at its final
            // width.
            height = std::max(height, heightAt(each.item, each.width));
        }
        int left = area.left();
        for (const Placed& each : row) {
            if (place)
                each.item->setGeometry(QRect(left, top, each.width, heightAt(each.item, each.width)));
            left += each.width + mHorizontalSpacing;
        }
        top += height + mVerticalSpacing;
        row.clear();
        rowWidth = 0;
    };
    for (QLayoutItem* item : mItems) {
        if (item->isEmpty())
            continue;
        // The upper limit is raised to the minimum because std::clamp needs its limits in order.
        // In an area of 300, a hint of 500 becomes 300 with a minimum of 100, but 350 with a
        // minimum of 350.
        const int width = std::clamp(item->sizeHint().width(), item->minimumSize().width(),
                                     std::max(area.width(), item->minimumSize().width()));
        // In an area of 200 with a spacing of 10, a row of 120 and an item of 80 need 210, so the
        // item starts a new row. An item too wide for the area still goes into an empty row.
        const int needed = rowWidth + (row.isEmpty() ? 0 : mHorizontalSpacing) + width;
        if (!row.isEmpty() && needed > area.width())
            endRow();
        rowWidth += (row.isEmpty() ? 0 : mHorizontalSpacing) + width;
        row.append({item, width});
    }
    // The last row has no following item to end it.
    endRow();
    // Each row adds a spacing below itself, and the last one is taken off: rows of 30 and 20 with
    // a spacing of 6 move top by 62 and use 56.
    const int used = top == area.top() ? 0 : top - area.top() - mVerticalSpacing;
    return used + contentsMargins().top() + contentsMargins().bottom();
}
