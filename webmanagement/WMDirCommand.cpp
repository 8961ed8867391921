#include "WMDirCommand.h"

#include "CWUtility.h"
#include "DirEnumarator.h"
#include "ExcludeFiles.h"
#include "HostPaths.h"
#include "TraceSink.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace {

// The indexes of the list that the page covers, from 0.
struct Indexes {
    qsizetype from = 0;
    qsizetype to = 0;
};

Indexes indexesOf(int first, int last, qsizetype size) {
    const qsizetype from = first - 1;
    const qsizetype to = std::min<qsizetype>(last, size);
    return {from, std::max(from, to)};
}

// A place of the desktop user in the folder the system calls home: the place the desktop names
// for the user's own home, moved into the home this machine's files hold.
QString placeInHome(QStandardPaths::StandardLocation location) {
    const QString place = QStandardPaths::writableLocation(location);
    const QString relative = QDir(QDir::homePath()).relativeFilePath(place);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")))
        return HostPaths::homeFolder();
    return HostPaths::homeFolder() + "/" + relative;
}

// The user's places in the order the site shows them. The system's programs lie under the
// package's prefix, an excluded root whose listing is always empty; the programs the user
// installed himself are in his own applications folder, where the desktop's menu finds them.
QStringList shortcutPlaces() {
    return {placeInHome(QStandardPaths::DesktopLocation), HostPaths::homeFolder(),
            HostPaths::dataHome() + "/applications",      placeInHome(QStandardPaths::DocumentsLocation),
            placeInHome(QStandardPaths::MoviesLocation),  placeInHome(QStandardPaths::MusicLocation),
            placeInHome(QStandardPaths::PicturesLocation)};
}

QString childPath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + "/" + name;
}

bool isSameOrInside(const QString& path, const QString& folder) {
    return folder == QLatin1String("/") || path == folder || path.startsWith(folder + '/');
}

// A folder reached through symbolic links must still lie in its volume.
bool staysInVolume(const WebVolumes::Location& location) {
    const QString folder = QFileInfo(location.path).canonicalFilePath();
    const QString root = QFileInfo(location.volume.root).canonicalFilePath();
    return !folder.isEmpty() && !root.isEmpty() && isSameOrInside(folder, root);
}

} // namespace

// The listing depends on the machine only, not on the account.
WMDirCommand::WMDirCommand(const WMUser&, const WMGetCGIData& data)
    : mData(data), mVolumes(WebVolumes::mounted()) {}

QString WMDirCommand::PostXMLData() {
    return envelope(mData, "<FILELIST>" + fileList() + "</FILELIST>");
}

QString WMDirCommand::fileList() const {
    const QStringList& parameters = mData.mParameters;
    if (parameters.size() < 3) {
        TraceSink::trace("dir: fewer than three parameters, an empty list is sent");
        return QString();
    }
    bool firstIsNumber = false;
    bool lastIsNumber = false;
    const Range range{parameters.at(1).toInt(&firstIsNumber), parameters.at(2).toInt(&lastIsNumber)};
    if (!firstIsNumber || !lastIsNumber || range.first < 1) {
        TraceSink::trace("dir: the range " + parameters.at(1) + " to " + parameters.at(2) +
                         " is no range of the list, an empty list is sent");
        return QString();
    }
    const QString webPath = CWUtility::unescaped(parameters.at(0));
    if (webPath == QLatin1String("/"))
        return machineEntries(range) + shortcutEntries(range);
    return folderEntries(webPath, range);
}

QString WMDirCommand::machineEntries(const Range& range) const {
    const QStringList names = mVolumes.names();
    const Indexes indexes = indexesOf(range.first, range.last, names.size());
    QString entries;
    for (qsizetype index = indexes.from; index < indexes.to; ++index) {
        const QString& name = names.at(index);
        if (ExcludeFiles::ShouldExclude(name))
            continue;
        // A volume is the folder mounted there, however its mount point was reached.
        if (const std::optional<WebVolumes::Location> location = mVolumes.localPath(name))
            entries += fileEntry(name, CWUtility::attributesOf(location->path));
    }
    return entries;
}

QString WMDirCommand::shortcutEntries(const Range& range) const {
    const ExcludeFiles& excluded = ExcludeFiles::SharedExcludeFiles();
    QStringList paths;
    for (const QString& place : shortcutPlaces()) {
        const std::optional<QString> path = mVolumes.WebServerPath(place);
        if (!path)
            TraceSink::trace("dir: the place " + place + " lies on no volume the site can reach");
        // A shortcut into an excluded root would lead to a folder that always lists nothing.
        else if (excluded.ShouldExcludeRootPath(ExcludeFiles::pathWitoutVolumeName(*path)))
            TraceSink::trace("dir: the place " + place + " lies in a system folder and is left out");
        else
            paths.append(*path);
    }
    const Indexes indexes = indexesOf(range.first, range.last, paths.size());
    QString entries;
    for (qsizetype index = indexes.from; index < indexes.to; ++index) {
        const QString& path = paths.at(index);
        entries += "<FILE><NAME>" + CWUtility::escaped(path) + "</NAME><SC>" +
                   CWUtility::escaped(path.section('/', -1)) + "</SC></FILE>";
    }
    return entries;
}

QString WMDirCommand::folderEntries(const QString& webPath, const Range& range) const {
    const std::optional<WebVolumes::Location> location = mVolumes.localPath(webPath);
    if (!location || !staysInVolume(*location)) {
        TraceSink::trace("dir: the path " + CWUtility::escaped(webPath) +
                         " names no folder inside a volume, an empty list is sent");
        return QString();
    }
    const std::optional<QStringList> names = DirEnumarator::SharedDirEnumarator().Enumarat(location->path);
    if (!names)
        return QString();
    const QString folder = WebVolumes::componentsOf(webPath)->join('/');
    const ExcludeFiles& excluded = ExcludeFiles::SharedExcludeFiles();
    const Indexes indexes = indexesOf(range.first, range.last, names->size());
    QString entries;
    for (qsizetype index = indexes.from; index < indexes.to; ++index) {
        const QString& name = names->at(index);
        if (ExcludeFiles::ShouldExclude(name))
            continue;
        const QString path = folder + "/" + name;
        if (excluded.ShouldExcludeRootPath(ExcludeFiles::pathWitoutVolumeName(path)))
            continue;
        entries += itemEntry(path, childPath(location->path, name));
    }
    return entries;
}

// An item of a folder as it is: a symbolic link is sent as a link, not as what it leads to, which
// may lie outside the user's folders (a link to a system file) and which a backup leaves out.
QString WMDirCommand::itemEntry(const QString& webPath, const QString& localPath) {
    const std::optional<CWUtility::FileAttributes> attributes = CWUtility::ownAttributesOf(localPath);
    if (attributes && attributes->link)
        TraceSink::trace("dir: " + CWUtility::escaped(webPath) +
                         " is a symbolic link and is sent as the link itself, not as what it leads to");
    return fileEntry(webPath, attributes);
}

QString WMDirCommand::fileEntry(const QString& webPath,
                                const std::optional<CWUtility::FileAttributes>& attributes) {
    if (!attributes)
        return QString();
    return "<FILE><NAME>" + CWUtility::escaped(webPath) + "</NAME><SIZE>" +
           QString::number(attributes->size) + "</SIZE><MODE>" + CWUtility::FileMode(*attributes) +
           "</MODE><MTIME>" + CWUtility::dateText(attributes->modified) + "</MTIME></FILE>";
}
