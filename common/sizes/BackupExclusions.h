#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The rules that leave paths of a backup set out of a scheduled run: the user's partial-name
// patterns and excluded paths, hidden items, and the default exclusions. The daemon's
// controller keeps the run's rules (loaded by the file-list writer) and asks these tests one
// path at a time from the writer's thread; the tests themselves hold no state.
//
// A rule naming a folder covers that folder and what lies inside it, matched by whole path
// components: "/home/a/Doc" covers "/home/a/Doc/x" but never "/home/a/Documents".
class BackupExclusions {
public:
    // The path itself, or a path inside the folder ("/" holds every absolute path).
    static bool isSameOrInside(const QString& path, const QString& folder);
    // Case-insensitive shell wildcard match against one of the patterns (already escaped).
    static bool matchesPartialPattern(const QString& path, const QStringList& patterns);
    // A key of the user's exclusions whose value is true is the path or a folder holding it; the
    // key "/" names only itself.
    static bool isInUserExclusion(const QString& path, const QVariantMap& userExclusions);
    // The path is a hidden item or lies inside one (a component begins with a dot).
    static bool isHidden(const QString& path);
    // A true default exclusion covers the path. Default rules never reach into a mounted
    // volume; a rule naming the volumes folder itself covers only that folder.
    static bool isDefaultExcluded(const QString& path, const QVariantMap& defaultExclusions,
                                  const QStringList& mountRoots);
    static bool isOnMountedVolume(const QString& path, const QStringList& mountRoots);

    // Where removable and network volumes are mounted on this machine.
    static QStringList mountedVolumeRoots();
    // The default exclusion list a user starts with, in the order the preferences show it: the
    // system's folders, the volume roots, the user's cache and trash. Never the folder of homes,
    // the home, or a folder holding it: that would leave out every file of the user.
    static QStringList defaultExclusionList();
    // The user's trash, one of the defaults, shown with its own image.
    static QString userTrashFolder();
    // The defaults a run always leaves out, whatever the user chose: the kernel's pseudo file
    // systems and run-time state hold no user data, and reading them can hang a run.
    static QStringList forcedExclusions();
    // The default exclusions of a run: the stored ones, less any that would take the user's home
    // (the home folder or a folder holding it), with the forced ones always on. Every other
    // default is the user's to switch off.
    static QVariantMap defaultExclusionsForRun(const QVariantMap& stored);
    // The dictionary with keys that end in "/" written without it ("/" stays).
    static QVariantMap withoutTrailingSlashes(const QVariantMap& dictionary);
};
