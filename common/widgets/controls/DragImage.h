#pragma once

#include <QPixmap>
#include <QString>

class QDrag;

// The image a drag of several rows carries: a badge whose width grows with the count, with the
// count written on it in white. The gradient selection views set it on their drags.
class DragImage {
public:
    // "drag1" up to 99 rows, "drag2" up to 999, "drag3" up to 9999, "drag4" beyond.
    static QString badgeName(int rows);
    static QPixmap forRows(int rows);
    // Puts the image on the drag, held 20 pixels right of and 15 pixels below its top left.
    static void setOn(QDrag& drag, int rows);
};
