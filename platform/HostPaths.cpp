#include "HostPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

bool hasRoot() {
    const QString value = environment("NORVANE_ROOT");
    return !value.isEmpty() && QDir::cleanPath(value) != "/";
}

QString joined(const QString& folder, const QString& rest) {
    if (rest.isEmpty())
        return folder;
    return QDir::cleanPath(folder + "/" + rest);
}

// An XDG base folder: the variable when it names an absolute path (a relative one is invalid
// and ignored, as the XDG base-directory rules have it), else its default in the home folder. Under a root
// the variable would lead out of it, so only the default applies.
QString xdgFolder(const char* variable, const QString& defaultInHome) {
    if (!hasRoot()) {
        const QString xdg = environment(variable);
        if (QDir::isAbsolutePath(xdg))
            return QDir::cleanPath(xdg);
    }
    return joined(HostPaths::homeFolder(), defaultInHome);
}
} // namespace

QString HostPaths::root() {
    return hasRoot() ? QDir::cleanPath(environment("NORVANE_ROOT")) : QStringLiteral("/");
}

QString HostPaths::userName() {
    // The programs never change their user, so the account database is asked once.
    static const QString name = [] {
        if (const passwd* entry = getpwuid(geteuid()))
            return QString::fromLocal8Bit(entry->pw_name);
        return QString::number(geteuid());
    }();
    return name;
}

QString HostPaths::homeFolder() {
    if (hasRoot())
        return joined(root(), "home/" + userName());
    return QDir::homePath();
}

QString HostPaths::dataHome() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

QString HostPaths::configHome() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

QString HostPaths::cacheHome() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

QString HostPaths::applicationSupportFolder() {
    return joined(dataHome(), "norvane");
}

QString HostPaths::resourcesFolder() {
    const QString value = environment("NORVANE_RESOURCES");
    if (!value.isEmpty())
        return QDir::cleanPath(value);
    return installedResourcesFolder(runningProgramFolder());
}

QString HostPaths::programsFolder() {
    const QString value = environment("NORVANE_BIN");
    return value.isEmpty() ? runningProgramFolder() : QDir::cleanPath(value);
}

QString HostPaths::installPrefix() {
    const QString value = environment("NORVANE_PREFIX");
    if (!value.isEmpty())
        return QDir::cleanPath(value);
    return installedPrefix(runningProgramFolder());
}

// An installed tree finds its own files beside it, wherever the tree was installed or unpacked;
// the link is read once, as the program never moves, and a program replaced while it runs still
// names its old folder.
QString HostPaths::runningProgramFolder() {
    static const QString folder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).path();
    return folder;
}

QString HostPaths::installedResourcesFolder(const QString& programFolder) {
    return QDir::cleanPath(programFolder + "/" + QStringLiteral(NORVANE_RESOURCES_FROM_PROGRAMS));
}

QString HostPaths::installedPrefix(const QString& programFolder) {
    return QDir::cleanPath(programFolder + "/" + QStringLiteral(NORVANE_PREFIX_FROM_PROGRAMS));
}

QString HostPaths::underRoot(const QString& absolutePath) {
    if (!hasRoot())
        return QDir::cleanPath(absolutePath);
    return joined(root(), absolutePath);
}

QString HostPaths::mapMacPath(const QString& macPath) {
    struct Mapping {
        QString macFolder;
        QString linuxFolder;
    };
    const Mapping mappings[] = {
        {"/Library/Application Support/NorvaneforMac", applicationSupportFolder()},
        {"/Library/Application Support/TessaryforMac", applicationSupportFolder()},
        {"/Volumes", underRoot("/media")},
        {"/Users", underRoot("/home")},
        {"/Applications", programsFolder()},
    };
    const QString path = QDir::cleanPath(macPath);
    for (const Mapping& mapping : mappings) {
        if (path == mapping.macFolder)
            return mapping.linuxFolder;
        if (path.startsWith(mapping.macFolder + "/"))
            return joined(mapping.linuxFolder, path.mid(mapping.macFolder.size() + 1));
    }
    return underRoot(path);
}

QString HostPaths::expand(const QString& value) {
    if (!value.startsWith("${"))
        return value;
    const qsizetype end = value.indexOf('}');
    if (end < 0)
        return value;
    const QString name = value.mid(2, end - 2);
    QString rest = value.mid(end + 1);
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    QString folder;
    if (name == "DATA")
        folder = applicationSupportFolder();
    else if (name == "HOME")
        folder = homeFolder();
    else if (name == "ROOT")
        folder = root();
    else if (name == "BIN")
        folder = programsFolder();
    else if (name == "RESOURCES")
        folder = resourcesFolder();
    else if (name == "PREFIX")
        folder = installPrefix();
    else
        return value;
    return joined(folder, rest);
}
