/*
 * Paints each header section itself, without the base class: image, then title, the text coming
 * from the model or from the fallback given at construction.
 */
#include "iTableColumnHeaderCell.h"

#include "KitImages.h"

#include <QPainter>

const QString iTableColumnHeaderCell::kPartialNameTitle = QStringLiteral("Folders/Files with partial name");

iTableColumnHeaderCell::iTableColumnHeaderCell(const QString& emptyTitle, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), mEmptyTitle(emptyTitle) {}

QString iTableColumnHeaderCell::titleOf(int logicalIndex) const {
    // A header may have no model yet; that counts as an empty title and takes the same fallback.
    const QString title =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    return title.isEmpty() ? mEmptyTitle : title;
}

void iTableColumnHeaderCell::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    static const QImage metal = KitImages::imageNamed(QStringLiteral("metal_column_header"));
    painter->save();
    painter->drawImage(rect, metal);
    // The inset of 4 on both sides applies to the text only; the image covers the whole section.
    const QRect text = rect.adjusted(4, 0, -4, 0);
    const int flags = int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine;
    const QString title = titleOf(logicalIndex);
    painter->setFont(font());
    painter->setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.7f));
    // The lighter copy has to come first, so that the black one covers it except for the edge
    // below.
    painter->drawText(text.translated(0, 1), flags, title);
    painter->setPen(Qt::black);
    painter->drawText(text, flags, title);
    painter->restore();
}
