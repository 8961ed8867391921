#pragma once

#include "RowIconSource.h"

#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>

// The pictures of the browser's rows: the application's folder and computer images, and for a
// file the desktop theme's icon of its type, told by its extension alone (a remote file cannot
// be opened to look inside), else the desktop's plain file icon. Icons are kept per extension,
// so a long folder of alike files asks the theme once.
class BrowserIcons : public RowIconSource {
public:
    QIcon icon(const RowIcon& rowIcon) const override;

private:
    QIcon fileIcon(const QString& name) const;

    QFileIconProvider mProvider;
    QMimeDatabase mTypes;
    mutable QHash<QString, QIcon> mByExtension;
};
