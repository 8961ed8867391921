/*
 * Sends a whole drag as one xdotool command, moving in ten paced steps before the release.
 */
#include "PointerDrag.h"

#include "ShotPlaces.h"

#include <QStringList>

void dragBetween(const QString& window, const QPoint& from, const QPoint& to) {
    const auto at = [&](const QPoint& point) {
        return QStringList{"mousemove", "--window", window, QString::number(point.x()),
                           QString::number(point.y())};
    };
    QStringList gesture = at(from) + QStringList{"mousedown", "1"};
    // From (0, 0) to (100, 50), step 3 goes to (30, 15) and step 10 lands exactly on the target.
    for (int step = 1; step <= 10; ++step)
        gesture += at(from + (to - from) * step / 10) + QStringList{"sleep", "0.05"};
    gesture += at(to + QPoint(1, 1)) + QStringList{"sleep", "0.3", "mouseup", "1"};
    xdotool(gesture);
}
