/*
 * Picks the icon of a browser row: a named application image for computers and folders, and for
 * files a theme icon looked up by name and remembered by extension.
 */
#include "BrowserIcons.h"

#include "KitImages.h"

#include <QFileInfo>

QIcon BrowserIcons::icon(const RowIcon& rowIcon) const {
    switch (rowIcon.kind) {
    case RowIcon::Kind::Computer:
        return KitImages::iconNamed(QStringLiteral("browser_computer"));
    case RowIcon::Kind::Folder:
        return KitImages::iconNamed(QStringLiteral("browser_folder"));
    case RowIcon::Kind::File:
        break;
    }
    return fileIcon(rowIcon.name);
}

QIcon BrowserIcons::fileIcon(const QString& name) const {
    const QString extension = QFileInfo(name).suffix().toLower();
    const auto known = mByExtension.constFind(extension);
    if (known != mByExtension.constEnd())
        return *known;
    const QMimeType type = mTypes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const QIcon fallback = mProvider.icon(QFileIconProvider::File);
    // Tried from the closest match outwards: the icon of the exact type, the one of its general
    // kind, then the plain file icon.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    mByExtension.insert(extension, icon);
    return icon;
}
