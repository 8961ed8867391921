/*
 * Draws a row's image itself and leaves the text, selection and editor to the stock delegate,
 * confined to the rest of the cell. The two halves depend on each other: initStyleOption() takes
 * the icon away from the stock delegate, while imageOf() goes round that override to fetch it.
 * Painting and editor placement share textFrame(), so the editor opens over the text.
 */
#include "ImageAndTextCell.h"

#include <QPainter>

namespace {

// The room on the left of the image, and between the image and the text.
constexpr int kImageMargin = 3;

QSize sizeOf(const QPixmap& image) {
    return image.isNull() ? QSize() : image.deviceIndependentSize().toSize();
}

} // namespace

ImageAndTextCell::ImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRect ImageAndTextCell::imageFrameForCellFrame(const QRect& cell, const QSize& image) {
    return QRect(QPoint(cell.x() + kImageMargin, cell.y() + (cell.height() - image.height()) / 2), image);
}

// Calls the base class's initStyleOption() by name, because this class's override clears the icon
// that is wanted here.
QPixmap ImageAndTextCell::imageOf(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    QStyledItemDelegate::initStyleOption(&cell, index);
    return cell.icon.isNull() ? QPixmap() : cell.icon.pixmap(cell.decorationSize);
}

// A 16-wide image in a cell 100 wide moves the text's left edge by 19 and leaves it 81; without an
// image the text has the whole cell.
QRect ImageAndTextCell::textFrame(const QRect& cell, const QPixmap& image) {
    return image.isNull() ? cell : cell.adjusted(sizeOf(image).width() + kImageMargin, 0, 0, 0);
}

// The stock paint and size hint call this virtual method, so without the clearing they would draw
// the image a second time and reserve room for it.
void ImageAndTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->font.setPointSize(11);
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QPixmap image = imageOf(option, index);
    if (!image.isNull()) {
        const QSize size = sizeOf(image);
        const QRect slice(option.rect.topLeft(), QSize(size.width() + kImageMargin, option.rect.height()));
        // The stock paint below fills only the text's frame, so the row's own background has to be
        // laid under the image here.
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>())
            painter->fillRect(slice, background.value<QBrush>());
        // An odd remainder is rounded up: a 16-high image in a 19-high row starts 2 down.
        const int top = option.rect.y() + (option.rect.height() - size.height() + 1) / 2;
        painter->drawPixmap(QRect(QPoint(slice.x() + kImageMargin, top), size), image);
    }
    QStyleOptionViewItem text = option;
    text.rect = textFrame(option.rect, image);
    QStyledItemDelegate::paint(painter, text, index);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QPixmap image = imageOf(option, index);
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return QSize(base.width() + (image.isNull() ? 0 : sizeOf(image).width()) + kImageMargin, base.height());
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    text.rect = textFrame(option.rect, imageOf(option, index));
    QStyledItemDelegate::updateEditorGeometry(editor, text, index);
}
