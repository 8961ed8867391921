#pragma once

#include <QIcon>
#include <QString>

// The icons of the backup side's tables: the desktop's icon of a file or folder, and the named
// pictures of the user's places.
class TableIcons {
public:
    static QIcon forPath(const QString& path);
    // The named image when there is one, else the desktop's icon of the path.
    static QIcon forPlace(const QString& path, const QString& imageName);
};
