#pragma once

#include <QString>

// Where the system's files live on this machine. Every path that is fixed in the code, and
// every path value of a configuration table, is resolved here, so that NORVANE_ROOT moves the
// whole system under one folder (tests use a temporary one) and per-user folders follow the
// XDG base-directory layout of the desktop user the programs run as.
class HostPaths {
public:
    // NORVANE_ROOT, or "/" when it is not set.
    static QString root();
    // The running user's home: NORVANE_ROOT/home/<user> under a root, else $HOME.
    static QString homeFolder();
    // $XDG_DATA_HOME (default ~/.local/share); inside the home folder under a root.
    static QString dataHome();
    // $XDG_CONFIG_HOME (default ~/.config); inside the home folder under a root.
    static QString configHome();
    // $XDG_CACHE_HOME (default ~/.cache); inside the home folder under a root.
    static QString cacheHome();
    // The per-user folder every program of the system shares: <dataHome>/norvane.
    static QString applicationSupportFolder();
    // NORVANE_RESOURCES, or the share folder holding the configuration tables, found from the
    // running program's folder as the install laid them out (<bin>/../share/norvane).
    static QString resourcesFolder();
    // NORVANE_BIN, or the running program's folder, where the system's programs are installed.
    static QString programsFolder();
    // NORVANE_PREFIX, or the folder the system was installed under (its programs, units and
    // tables are below it).
    static QString installPrefix();
    // The running program's folder as the kernel knows it, whatever the environment says.
    static QString runningProgramFolder();
    // The share folder and the prefix of the install a program folder belongs to, by the install's
    // layout alone (no environment): for a program that runs with more rights than its caller.
    static QString installedResourcesFolder(const QString& programFolder);
    static QString installedPrefix(const QString& programFolder);
    static QString userName();

    // An absolute path of the machine placed under the root.
    static QString underRoot(const QString& absolutePath);
    // A fixed folder of the original platform ("/Library/Application Support/NorvaneforMac/...",
    // "/Volumes", "/Users", "/Applications") turned into its Linux place under the root.
    static QString mapMacPath(const QString& macPath);
    // A configuration value with a leading placeholder ("${DATA}", "${HOME}", "${ROOT}",
    // "${BIN}", "${RESOURCES}", "${PREFIX}") turned into a path; any other value is returned as it is.
    static QString expand(const QString& value);
};
