#include "ExcludeFiles.h"

#include "TSLocalizedString.h"
#include "tessaryExtension.h"

namespace {

const QString kConfiguredRootsKey = QStringLiteral("WMExcludedRoots");

// The system items of the original platform, but the folder of homes, and with the place where
// removable volumes are mounted, which the site reaches as volumes of their own.
QStringList fixedRoots() {
    QStringList roots = tessaryExtension::systemItems();
    roots.removeAll(QStringLiteral("/home"));
    roots.replace(roots.indexOf(QStringLiteral("/Volumes")), QStringLiteral("/media"));
    return roots;
}

// The configured roots are separated by ":", as in a search path.
QStringList configuredRoots() {
    const QString value = TSLocalizedString(kConfiguredRootsKey);
    if (value == kConfiguredRootsKey)
        return {};
    QStringList roots;
    for (const QString& root : value.split(':', Qt::SkipEmptyParts))
        if (root.startsWith('/'))
            roots.append(root);
    return roots;
}

} // namespace

ExcludeFiles& ExcludeFiles::SharedExcludeFiles() {
    static ExcludeFiles shared;
    return shared;
}

ExcludeFiles::ExcludeFiles() : mRoots(fixedRoots() + configuredRoots()) {}

bool ExcludeFiles::ShouldExclude(const QString& name) {
    return name.startsWith('.');
}

bool ExcludeFiles::ShouldExcludeRootPath(const QString& pathInsideVolume) const {
    for (const QString& root : mRoots)
        if (pathInsideVolume.startsWith(root))
            return true;
    return false;
}

QString ExcludeFiles::pathWitoutVolumeName(const QString& webPath) {
    const qsizetype slash = webPath.indexOf('/');
    return slash < 0 ? QString() : webPath.mid(slash);
}
