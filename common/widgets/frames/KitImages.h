#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The kit's images ("MiniLogo", "HUDCloseButton", "highlight_grey", ...), compiled into the
// kit, by the name the windows use for them.
class KitImages {
public:
    // A null image, with a trace line, for a name the kit has no image for.
    static QImage imageNamed(const QString& name);
    // The named image with, where the kit has one, its twice-as-large drawing ("<name>@2x"), so
    // that a panel or a dense screen takes the size that fits. A null icon for an unknown name.
    static QIcon iconNamed(const QString& name);
};
