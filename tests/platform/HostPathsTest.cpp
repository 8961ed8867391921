/*
 * Checks where HostPaths places the program's folders, and that PrivateFolder makes folders only
 * their owner can enter. While a TempRoot is in place the paths are expected below it; without one
 * they follow the running program and the XDG variables. The environment belongs to the whole
 * process, so the tests that set variables remove them again at their end.
 */
#include "HostPaths.h"
#include "PrivateFolder.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(HostPaths, EverythingLandsUnderTheRoot) {
    TempRoot root;
    const QString home = root.path("home/" + HostPaths::userName());
    EXPECT_EQ(HostPaths::homeFolder(), home);
    EXPECT_EQ(HostPaths::applicationSupportFolder(), home + "/.local/share/norvane");
    EXPECT_EQ(HostPaths::underRoot("/etc/os-release"), root.path("etc/os-release"));
    EXPECT_EQ(HostPaths::resourcesFolder(), root.resourcesFolder());
}

// An installed or unpacked tree finds its programs and tables beside the running program, wherever
// it lies; the variables still move them for tests.
TEST(HostPaths, ProgramsAndResourcesFollowTheRunningProgram) {
    // The application object keeps references to argc and argv, so these must outlive it. It has
    // to exist before applicationDirPath is asked.
    int argc = 1;
    char name[] = "test_platform";
    char* argv[] = {name};
    const QCoreApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Both variables would win over the program's folder, so they are removed before the defaults
    // are checked.
    qunsetenv("NORVANE_RESOURCES");
    qunsetenv("NORVANE_BIN");
    EXPECT_EQ(HostPaths::programsFolder(), programFolder);
    // For a program in /x/bin this is /x/share/norvane.
    EXPECT_EQ(HostPaths::resourcesFolder(), QDir::cleanPath(programFolder + "/../share/norvane"));
    EXPECT_EQ(HostPaths::expand("${BIN}/norvane-monitor"), programFolder + "/norvane-monitor");

    // The slash at the end must be dropped, or paths joined to it would get two; the space has to
    // stay.
    qputenv("NORVANE_RESOURCES", "/tmp/own resources/");
    qputenv("NORVANE_BIN", "/tmp/own bin");
    EXPECT_EQ(HostPaths::resourcesFolder(), "/tmp/own resources");
    EXPECT_EQ(HostPaths::programsFolder(), "/tmp/own bin");
    qunsetenv("NORVANE_RESOURCES");
    qunsetenv("NORVANE_BIN");
}

TEST(HostPaths, MapsTheFixedFoldersOfTheOriginalPlatform) {
    TempRoot root;
    const QString support = HostPaths::applicationSupportFolder();
    // "/VolumesX" guards the match by whole path parts: it only begins with the same letters as
    // "/Volumes" and must not become "media".
    const struct {
        const char* macPath;
        QString expected;
    } cases[] = {
        {"/Library/Application Support/NorvaneforMac/Logs/ErrorLog.txt", support + "/Logs/ErrorLog.txt"},
        {"/Library/Application Support/NorvaneforMac", support},
        {"/Volumes/Backup Disk", root.path("media/Backup Disk")},
        {"/VolumesX", root.path("VolumesX")},
        {"/Users/anna", root.path("home/anna")},
        {"/Applications/norvane", root.path("bin/norvane")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostPaths::mapMacPath(c.macPath), c.expected) << c.macPath;
}

TEST(HostPaths, ExpandsOnlyKnownLeadingPlaceholders) {
    TempRoot root;
    EXPECT_EQ(HostPaths::expand("${DATA}/Schedules"), HostPaths::applicationSupportFolder() + "/Schedules");
    EXPECT_EQ(HostPaths::expand("${ROOT}/var/x"), root.path("var/x"));
    EXPECT_EQ(HostPaths::expand("${BIN}/norvane-daemon"), root.path("bin/norvane-daemon"));
    qputenv("NORVANE_PREFIX", root.path("usr").toUtf8());
    EXPECT_EQ(HostPaths::expand("${PREFIX}/lib/systemd/user/x.service"),
              root.path("usr/lib/systemd/user/x.service"));
    qunsetenv("NORVANE_PREFIX");
    // What is not understood stays as it is: an unknown name, a placeholder that is not at the
    // start, and one without its closing brace.
    EXPECT_EQ(HostPaths::expand("${NOPE}/x"), "${NOPE}/x");
    EXPECT_EQ(HostPaths::expand("Backup of ${DATA}"), "Backup of ${DATA}");
    EXPECT_EQ(HostPaths::expand("${DATA"), "${DATA");
}

TEST(HostPaths, WithoutRootFollowsTheXdgLayout) {
    // Removed explicitly, because a root in the environment of the test run would override the XDG
    // variables.
    qunsetenv("NORVANE_ROOT");
    qputenv("XDG_DATA_HOME", "/tmp/xdg data");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg config/");
    EXPECT_EQ(HostPaths::applicationSupportFolder(), "/tmp/xdg data/norvane");
    EXPECT_EQ(HostPaths::configHome(), "/tmp/xdg config");
    // A relative value is invalid and ignored.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(HostPaths::configHome(), QDir::homePath() + "/.config");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(HostPaths::applicationSupportFolder().endsWith("/.local/share/norvane"));
    EXPECT_EQ(HostPaths::configHome(), QDir::homePath() + "/.config");
    EXPECT_EQ(HostPaths::underRoot("/etc/x"), "/etc/x");
}

// Under a root the user's XDG variables would lead out of it into the real home.
TEST(HostPaths, UnderARootTheXdgVariablesAreIgnored) {
    // The variables are set before the root is made, so the root has to win over values that are
    // already there.
    qputenv("XDG_DATA_HOME", "/tmp/xdg data");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg config");
    TempRoot root;
    const QString home = root.path("home/" + HostPaths::userName());
    EXPECT_EQ(HostPaths::dataHome(), home + "/.local/share");
    EXPECT_EQ(HostPaths::configHome(), home + "/.config");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(PrivateFolder, CreatesEveryMissingFolderOwnerOnly) {
    TempRoot root;
    // The names hold a space, a letter outside ASCII and a quote, none of which may be changed or
    // split on the way to the file system.
    const QString deep = root.path("a b/ü'x/c");
    ASSERT_TRUE(PrivateFolder::ensure(deep));
    for (const QString& folder : {root.path("a b"), root.path("a b/ü'x"), deep}) {
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &status), 0);
        // Each folder on the way is checked, not just the last: a plain mkdir under the usual
        // umask of 022 would leave 0755.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder.toStdString();
    }
    // A folder that is already there counts as success, so callers can ask every time.
    EXPECT_TRUE(PrivateFolder::ensure(deep));
}
