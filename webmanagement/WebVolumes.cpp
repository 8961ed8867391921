/*
 * Translates paths between the site's form, a volume name followed by components, and local
 * absolute paths. Both directions work on the volume list fixed at construction, whose order
 * decides which volume a shared name means. localPath splits the text, looks up the first
 * component as a volume and appends the rest to its root. WebServerPath goes the other way, from
 * the deepest volume root that holds the path back to its name.
 */
#include "WebVolumes.h"

#include "HostPaths.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TraceSink.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const QString kBootVolumeNameKey = QStringLiteral("WMBootVolumeName");
const QString kDefaultBootVolumeName = QStringLiteral("Computer");

// The added "/" keeps "/media/usb2" from counting as inside "/media/usb". The root folder needs
// its own case, since "//" would match no clean path.
bool holds(const QString& root, const QString& path) {
    return root == QLatin1String("/") || path == root || path.startsWith(root + '/');
}

} // namespace

WebVolumes::WebVolumes(QList<Volume> volumes) : mVolumes(std::move(volumes)) {}

WebVolumes WebVolumes::mounted() {
    QList<Volume> volumes;
    for (const QString& path : TSUtility::listMountedVolumesPaths()) {
        if (path == QLatin1String("/"))
            volumes.append({bootVolumeName(), HostPaths::root()});
        else
            volumes.append({QFileInfo(path).fileName(), QDir::cleanPath(path)});
    }
    return WebVolumes(volumes);
}

QString WebVolumes::bootVolumeName() {
    const QString configured = TSLocalizedString(kBootVolumeNameKey);
    // A lookup that returns the key itself counts as no configured name. Refusing a leading "."
    // also rules out "." and "..", which componentsOf would reject in every path.
    if (configured.isEmpty() || configured == kBootVolumeNameKey || configured.contains('/') ||
        configured.startsWith('.')) {
        TraceSink::trace("No usable start-up volume name is configured under " + kBootVolumeNameKey + "; \"" +
                         kDefaultBootVolumeName + "\" is used");
        return kDefaultBootVolumeName;
    }
    return configured;
}

QStringList WebVolumes::names() const {
    QStringList names;
    // A name shared by several volumes appears once, since firstNamed can reach only the first of
    // them.
    for (const Volume& volume : mVolumes)
        if (!names.contains(volume.name))
            names.append(volume.name);
    names.sort();
    return names;
}

const WebVolumes::Volume* WebVolumes::firstNamed(const QString& name) const {
    for (const Volume& volume : mVolumes)
        if (volume.name == name)
            return &volume;
    return nullptr;
}

std::optional<QStringList> WebVolumes::componentsOf(const QString& webPath) {
    if (webPath.contains(QChar(0)))
        return std::nullopt;
    const QStringList components = webPath.split('/', Qt::SkipEmptyParts);
    // Such components are refused, not resolved: "USB/../x" would otherwise lead out of the
    // volume's folder.
    for (const QString& component : components)
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return std::nullopt;
    return components;
}

std::optional<WebVolumes::Location> WebVolumes::localPath(const QString& webPath) const {
    const std::optional<QStringList> components = componentsOf(webPath);
    if (!components || components->isEmpty())
        return std::nullopt;
    const Volume* volume = firstNamed(components->first());
    if (!volume)
        return std::nullopt;
    const QString inside = components->mid(1).join('/');
    if (inside.isEmpty())
        return Location{*volume, volume->root};
    // A root of "/" already ends in the separator, so "Computer/home/a" becomes "/home/a" and not
    // "//home/a".
    const QString separator = volume->root.endsWith('/') ? QString() : QStringLiteral("/");
    return Location{*volume, volume->root + separator + inside};
}

std::optional<QString> WebVolumes::WebServerPath(const QString& localPath) const {
    if (!QDir::isAbsolutePath(localPath))
        return std::nullopt;
    // Cleaning resolves ".." components before the prefix comparison, which looks only at the
    // text.
    const QString path = QDir::cleanPath(localPath);
    const Volume* best = nullptr;
    for (const Volume& volume : mVolumes)
        if (holds(volume.root, path) && (!best || volume.root.size() > best->root.size()))
            best = &volume;
    // The pointers are compared, not the names: a volume hidden behind an earlier one of the same
    // name gets no path, because the name would lead back to the other volume.
    if (!best || firstNamed(best->name) != best)
        return std::nullopt;
    if (path == best->root)
        return best->name;
    // The part kept must begin with "/". Under "/" the whole path "/home/a" is used, giving
    // "Computer/home/a"; under "/media/usb" the first 10 characters are cut, leaving "/photos".
    const QString inside = best->root == QLatin1String("/") ? path : path.mid(best->root.size());
    return best->name + inside;
}
