/*
 * Works out the progress window's top-left corner and its title from the values passed in, keeping
 * no state.
 */
#include "WindowPlacement.h"

namespace WindowPlacement {

QPoint progressWindowOrigin(const std::optional<QRect>& stored, const QRect& mainFrame,
                            const QSize& progressSize) {
    if (stored)
        return stored->topLeft();
    // A 480 wide window over a 1000 wide frame at x 100 starts at 100 + 260 = 360.
    return {mainFrame.x() + (mainFrame.width() - progressSize.width()) / 2,
            mainFrame.y() + (mainFrame.height() - progressSize.height()) / 2};
}

QString progressWindowTitle(bool brandA, const QString& operation) {
    return QString(brandA ? "%1: Norvane progress" : "%1: Tessary progress").arg(operation);
}

} // namespace WindowPlacement
