/*
 * Builds the pixmap for a drag of several rows: the count picks the badge, and the count is
 * painted centred on it.
 */
#include "DragImage.h"

#include "KitImages.h"

#include <QDrag>
#include <QPainter>

namespace {

constexpr int kFontPointSize = 10;

} // namespace

// Each limit belongs to the smaller badge: 99 rows give "drag1", 100 give "drag2", 10000 give
// "drag4".
QString DragImage::badgeName(int rows) {
    if (rows <= 99)
        return QStringLiteral("drag1");
    if (rows <= 999)
        return QStringLiteral("drag2");
    return rows <= 9999 ? QStringLiteral("drag3") : QStringLiteral("drag4");
}

QPixmap DragImage::forRows(int rows) {
    QPixmap image = QPixmap::fromImage(KitImages::imageNamed(badgeName(rows)));
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPointSize(kFontPointSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(rows));
    return image;
}

void DragImage::setOn(QDrag& drag, int rows) {
    drag.setPixmap(forRows(rows));
    // The hot spot is counted from the pixmap's top left.
    drag.setHotSpot(QPoint(20, 15));
}
