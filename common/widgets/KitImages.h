#pragma once

#include <QImage>
#include <QString>

// The kit's images ("MiniLogo", "HUDCloseButton", "highlight_grey", ...), compiled into the
// kit, by the name the windows use for them.
class KitImages {
public:
    // A null image, with a trace line, for a name the kit has no image for.
    static QImage imageNamed(const QString& name);
};
