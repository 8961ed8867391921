#include "DragImage.h"

#include "KitImages.h"

#include <QDrag>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kFontPointSize = 10;
constexpr int kCountLeft = 10;
constexpr int kTwoDigitLeft = 7;
constexpr int kCountBottom = 7;

} // namespace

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
    // The count's box sits on the badge 7 pixels above its bottom edge, its left edge 7 pixels in
    // for two digits and 10 otherwise.
    const int left = rows >= 10 && rows <= 99 ? kTwoDigitLeft : kCountLeft;
    const int baseline = image.height() - kCountBottom - QFontMetrics(font).descent();
    painter.drawText(QPoint(left, baseline), QString::number(rows));
    return image;
}

void DragImage::setOn(QDrag& drag, int rows) {
    drag.setPixmap(forRows(rows));
    drag.setHotSpot(QPoint(20, 15));
}
