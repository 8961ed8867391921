/*
 * Gets a path's icon from one shared provider, and a place's from its named picture unless the
 * name is empty or gives a null icon.
 */
#include "TableIcons.h"

#include "KitImages.h"

#include <QFileIconProvider>
#include <QFileInfo>

QIcon TableIcons::forPath(const QString& path) {
    static const QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

QIcon TableIcons::forPlace(const QString& path, const QString& imageName) {
    if (!imageName.isEmpty()) {
        const QIcon named = KitImages::iconNamed(imageName);
        if (!named.isNull())
            return named;
    }
    return forPath(path);
}
