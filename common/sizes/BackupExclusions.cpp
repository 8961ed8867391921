/*
 * Decides by comparing path strings whether an entry is left out of a run, and builds the rule
 * lists that these tests take. isSameOrInside serves both halves: it matches a path against a
 * rule, and with the home folder as the path it finds the rules too broad to keep. A rule key
 * ending in a slash would miss the folder itself, so defaultExclusionsForRun first passes the
 * stored keys through withoutTrailingSlashes.
 */
#include "BackupExclusions.h"

#include "HostPaths.h"
#include "TSUtility.h"

#include <optional>

bool BackupExclusions::isSameOrInside(const QString& path, const QString& folder) {
    if (folder.isEmpty() || !path.startsWith(folder))
        return false;
    // The character after the prefix decides: for the folder "/home/a/Doc", the path
    // "/home/a/Documents" has "u" at index 11, not a slash, and fails. A folder ending in a slash,
    // such as "/", already includes the separator. Comparing the sizes first keeps at() within the
    // path.
    return path.size() == folder.size() || folder.endsWith('/') || path.at(folder.size()) == '/';
}

bool BackupExclusions::matchesPartialPattern(const QString& path, const QStringList& patterns) {
    for (const QString& pattern : patterns) {
        if (TSUtility::isStringMatchesPattern(path, pattern))
            return true;
    }
    return false;
}

// The whole computer ("/") as a user rule is handled where the walk starts: it keeps only the
// entries on mounted volumes, whose files this rule then must not take as well.
bool BackupExclusions::isInUserExclusion(const QString& path, const QVariantMap& userExclusions) {
    for (auto entry = userExclusions.cbegin(); entry != userExclusions.cend(); ++entry) {
        if (!entry.value().toBool())
            continue;
        if (entry.key() == QLatin1String("/") ? path == entry.key() : isSameOrInside(path, entry.key()))
            return true;
    }
    return false;
}

bool BackupExclusions::isHidden(const QString& path) {
    // Every file of a run passes here: only the few slashes of the path are looked at.
    for (qsizetype slash = path.indexOf('/'); slash >= 0 && slash + 1 < path.size();
         slash = path.indexOf('/', slash + 1)) {
        // Only a dot right after a slash counts: "/a/.git/x" is hidden at its second slash,
        // "/a/b.txt" is not.
        if (path.at(slash + 1) == '.')
            return true;
    }
    return false;
}

bool BackupExclusions::isOnMountedVolume(const QString& path, const QStringList& mountRoots) {
    for (const QString& root : mountRoots) {
        if (isSameOrInside(path, root))
            return true;
    }
    return false;
}

bool BackupExclusions::isDefaultExcluded(const QString& path, const QVariantMap& defaultExclusions,
                                         const QStringList& mountRoots) {
    // Worked out at most once per path, and only when an enabled rule other than a volume root is
    // a prefix of it.
    std::optional<bool> onVolume;
    for (auto entry = defaultExclusions.cbegin(); entry != defaultExclusions.cend(); ++entry) {
        const QString& rule = entry.key();
        if (!path.startsWith(rule) || !entry.value().toBool())
            continue;
        if (mountRoots.contains(rule)) {
            if (path.size() == rule.size() || (path.size() == rule.size() + 1 && path.endsWith('/')))
                return true;
            continue;
        }
        if (!onVolume)
            onVolume = isOnMountedVolume(path, mountRoots);
        // With the root "/run/media" and the rule "/run", "/run/user/1" is left out but
        // "/run/media/usb/x" stays in.
        if (!*onVolume && isSameOrInside(path, rule))
            return true;
    }
    return false;
}

QStringList BackupExclusions::mountedVolumeRoots() {
    return {HostPaths::mapMacPath("/Volumes"), HostPaths::underRoot("/run/media")};
}

QStringList BackupExclusions::defaultExclusionList() {
    QStringList list;
    for (const char* system :
         {"/bin", "/boot", "/dev", "/etc", "/lib", "/proc", "/run", "/sbin", "/sys", "/tmp", "/usr", "/var"})
        list << HostPaths::underRoot(QString::fromLatin1(system));
    list << mountedVolumeRoots() << HostPaths::cacheHome() << userTrashFolder();
    // A home kept under one of the system's folders ("/var/lib/...") keeps its files.
    const QString home = HostPaths::homeFolder();
    list.removeIf([&home](const QString& folder) { return isSameOrInside(home, folder); });
    return list;
}

QString BackupExclusions::userTrashFolder() {
    return HostPaths::dataHome() + "/Trash";
}

QStringList BackupExclusions::forcedExclusions() {
    QStringList list;
    for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"})
        list << HostPaths::underRoot(QString::fromLatin1(pseudo));
    return list;
}

QVariantMap BackupExclusions::defaultExclusionsForRun(const QVariantMap& stored) {
    const QString home = HostPaths::homeFolder();
    QVariantMap exclusions;
    const QVariantMap keys = withoutTrailingSlashes(stored);
    for (auto entry = keys.cbegin(); entry != keys.cend(); ++entry) {
        if (!isSameOrInside(home, entry.key()))
            exclusions.insert(entry.key(), entry.value());
    }
    // Inserted after the stored rules, so a stored false for one of these folders is overwritten.
    for (const QString& forced : forcedExclusions())
        exclusions.insert(forced, true);
    return exclusions;
}

QVariantMap BackupExclusions::withoutTrailingSlashes(const QVariantMap& dictionary) {
    QVariantMap result;
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        QString key = entry.key();
        // "/data//" becomes "/data" in two rounds; the size test stops "/" from becoming empty. If
        // "/a" and "/a/" are both present, the map's key order puts "/a/" later and its value
        // wins.
        while (key.size() > 1 && key.endsWith('/'))
            key.chop(1);
        result.insert(key, entry.value());
    }
    return result;
}
