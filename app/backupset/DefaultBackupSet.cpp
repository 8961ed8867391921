/*
 * Turns the text of user-dirs.dirs into the folders of a first backup set. The text is parsed into
 * key and value pairs, each kind is looked up in a fixed order with a fallback, and "$HOME" is
 * replaced by the given home. userDirs() does this on text alone; the functions for the running
 * user add reading the file and checking the disk.
 */
#include "DefaultBackupSet.h"

#include "BackupExclusions.h"
#include "HostPaths.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <array>

namespace {

constexpr std::array<const char*, 6> kKinds = {"DESKTOP", "DOCUMENTS", "DOWNLOAD",
                                               "MUSIC",   "PICTURES",  "VIDEOS"};

// The file is shell assignments of quoted values: XDG_<KIND>_DIR="$HOME/<folder>" or an absolute
// folder; anything else on a line leaves that line out.
QHash<QString, QString> assignments(const QString& text) {
    QHash<QString, QString> values;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // The size test comes first because a lone quote both starts and ends with a quote, yet is
        // not a quoted value.
        if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
            continue;
        // When a key is assigned twice, the later line replaces the earlier one.
        values.insert(line.left(equals).trimmed(), value.mid(1, value.size() - 2));
    }
    return values;
}

QString folderOf(const QString& value, const QString& home) {
    // Cutting five characters removes "$HOME" and keeps the slash: with the home /home/ann,
    // "$HOME/Music" becomes /home/ann/Music. "$HOME/" cleans to the home itself, and "$HOMES/x"
    // does not match and, being relative, gives an empty string.
    if (value == QLatin1String("$HOME") || value.startsWith(QLatin1String("$HOME/")))
        return QDir::cleanPath(home + value.mid(5));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

} // namespace

QList<DefaultBackupSet::UserDir> DefaultBackupSet::userDirs(const QString& userDirsText,
                                                            const QString& home) {
    const QHash<QString, QString> values = assignments(userDirsText);
    const QString cleanHome = QDir::cleanPath(home);
    QList<UserDir> dirs;
    for (const char* kind : kKinds) {
        const QString key = QString("XDG_%1_DIR").arg(QLatin1String(kind));
        // For the five kinds other than the desktop the fallback is the home, which the test below
        // drops, so a kind the file does not name adds no folder.
        const QString fallback = key == QLatin1String("XDG_DESKTOP_DIR") ? QStringLiteral("$HOME/Desktop")
                                                                         : QStringLiteral("$HOME");
        const QString folder = folderOf(values.value(key, fallback), cleanHome);
        // The home is the first argument: the question is whether it lies in the folder, so /home
        // is dropped for /home/ann while /home/ann/Music stays.
        if (!folder.isEmpty() && !BackupExclusions::isSameOrInside(cleanHome, folder))
            dirs.append({QLatin1String(kind), folder});
    }
    return dirs;
}

QList<DefaultBackupSet::UserDir> DefaultBackupSet::userDirsOfRunningUser() {
    const QString text =
        tessaryExtension::loadStringFromFile(HostPaths::configHome() + QStringLiteral("/user-dirs.dirs"));
    // With no text the fallbacks alone apply, which leaves the Desktop folder as the single
    // candidate.
    return userDirs(text.isNull() ? QString() : text, HostPaths::homeFolder());
}

QStringList DefaultBackupSet::userDirFolders(const QString& userDirsText, const QString& home) {
    QStringList folders;
    // Two kinds may name the same folder; it is listed once, at the place of the first kind.
    for (const UserDir& dir : userDirs(userDirsText, home))
        if (!folders.contains(dir.folder))
            folders.append(dir.folder);
    return folders;
}

QStringList DefaultBackupSet::defaultFilesForBackupArray() {
    QStringList existing;
    for (const UserDir& dir : userDirsOfRunningUser())
        if (!existing.contains(dir.folder) && QFileInfo(dir.folder).isDir())
            existing.append(dir.folder);
    return existing;
}

bool DefaultBackupSet::wholeMachineSelected(const QStringList& selected) {
    // These are exact string matches, so a selected "/" does not stand for the two folders below
    // it.
    return selected.contains(QStringLiteral("/")) && selected.contains(HostPaths::mapMacPath("/Users")) &&
           selected.contains(HostPaths::homeFolder());
}
