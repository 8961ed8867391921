/*
 * Checks which paths a backup leaves out. The ExclusionRules tests call the static functions of
 * BackupExclusions with rules they build themselves. The fixture's tests go through a controller
 * instead: they fill a Rules value, load it into mExclusions with setRules and then ask its
 * shouldExclude methods. Rules map a path or a part of a name to a switch, so an entry can be
 * present and still exclude nothing.
 */
#include "BackupExclusions.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

// Comparing plain text beginnings would wrongly put /home/a/Documents inside /home/a/Doc. A
// trailing slash on the folder makes no difference, "/" covers every path, and an empty folder
// covers none.
TEST(ExclusionRules, AFolderCoversItselfAndWhatIsInsideByWholeComponents) {
    const struct {
        const char* path;
        const char* folder;
        bool covered;
    } cases[] = {
        {"/home/a/Doc", "/home/a/Doc", true},
        {"/home/a/Doc/x.txt", "/home/a/Doc", true},
        {"/home/a/Documents", "/home/a/Doc", false},
        {"/home/a/Documents/x.txt", "/home/a/Doc", false},
        {"/home/a/Doc2/x", "/home/a/Doc", false},
        {"/home/a", "/home/a/Doc", false},
        {"/anything/at/all", "/", true},
        {"/home/a/Doc/x", "/home/a/Doc/", true},
        {"/home/a/Doc", "", false},
    };
    for (const auto& check : cases)
        EXPECT_EQ(BackupExclusions::isSameOrInside(check.path, check.folder), check.covered)
            << check.path << " in " << check.folder;
}

TEST(ExclusionRules, DefaultRulesNeverTakeTheHomeAndAlwaysLeaveOutTheSystemsOwnFolders) {
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    // Three of the rules would take in the whole home: the root, the home's parent and the home
    // itself, written here with a trailing slash. The other two must keep their own switch.
    const QVariantMap rules =
        BackupExclusions::defaultExclusionsForRun({{"/", true},
                                                   {HostPaths::underRoot("/home"), true},
                                                   {home + "/", true},
                                                   {home + "/Music", true},
                                                   {HostPaths::underRoot("/usr"), false}});

    EXPECT_FALSE(rules.contains("/"));
    EXPECT_FALSE(rules.contains(HostPaths::underRoot("/home")));
    EXPECT_FALSE(rules.contains(home));
    EXPECT_TRUE(rules.value(home + "/Music").toBool()) << "a folder inside the home may be left out";
    EXPECT_FALSE(rules.value(HostPaths::underRoot("/usr")).toBool()) << "a rule switched off stays off";
    // None of these folders is in the rules passed in, so defaultExclusionsForRun has to add them
    // itself.
    for (const char* system : {"/proc", "/sys", "/dev", "/run", "/var/cache"})
        EXPECT_TRUE(rules.value(HostPaths::underRoot(system)).toBool()) << system;
    EXPECT_TRUE(rules.value(home + "/.cache").toBool());

    const QStringList volumes = BackupExclusions::mountedVolumeRoots();
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(home + "/Documents/a.txt", rules, volumes));
    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/proc/1/status"), rules, volumes));
    // Shares only its first letters with /proc, so the rule for that folder must not reach it.
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/processes"), rules, volumes));
}

TEST(ExclusionRules, DefaultRulesStopAtMountedVolumesWhoseFolderAloneCanBeLeftOut) {
    TempRoot root;
    const QString media = HostPaths::mapMacPath("/Volumes");
    const QString runMedia = HostPaths::underRoot("/run/media");
    const QStringList volumes = BackupExclusions::mountedVolumeRoots();
    // The checks below mean something only if both folders count as volume roots, so the test
    // stops here otherwise.
    ASSERT_TRUE(volumes.contains(media) && volumes.contains(runMedia));
    const QVariantMap rules = {{media, true}, {HostPaths::underRoot("/run"), true}};

    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(media, rules, volumes));
    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(media + "/", rules, volumes));
    // The rule names the media folder, yet a file on a disk below it is kept: only the folder
    // itself matches.
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(media + "/Disk/Photos/a.jpg", rules, volumes));
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(runMedia + "/alice/Stick/a.txt", rules, volumes))
        << "a rule for /run does not reach into the volumes mounted under it";
    // Outside the volumes the same /run rule still reaches all the way down.
    EXPECT_TRUE(
        BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/run/user/1000/x"), rules, volumes));
}

class ExclusionTests : public ::testing::Test {
protected:
    // The console user is set before the controller is made, so the controller has that name from
    // its construction on.
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller = std::make_unique<NorvaneDaemonController>();
    }
    // The controller goes first, so the variable stays set for as long as it exists.
    void TearDown() override {
        controller.reset();
        qunsetenv("NORVANE_CONSOLE_USER");
    }
    // Built with the fixture, before SetUp runs, so the temporary root is in place when the
    // controller is made.
    TempRoot root;
    std::unique_ptr<NorvaneDaemonController> controller;
};

TEST_F(ExclusionTests, UserRulesCoverTheirFoldersAndPartialNamesMatchWithoutRegardToCase) {
    RunExclusions& rules = controller->mExclusions;
    RunExclusions::Rules loaded;
    // A rule for a file covers that file alone, so notes.txt.bak stays in. The rule for Keep is
    // switched off and excludes nothing.
    loaded.user = {{"/home/a/Doc", true}, {"/home/a/notes.txt", true}, {"/home/a/Keep", false}};
    // These match anywhere in the path, folder names included: ".TMP" excludes
    // /home/a/cache.Tmp/data. The underscore is an ordinary character and no wildcard, so
    // draftXv2.odt is kept.
    loaded.partialNames = {{".TMP", true}, {"draft_v", true}};
    rules.setRules(loaded);

    const struct {
        const char* path;
        bool excluded;
    } cases[] = {
        {"/home/a/Doc", true},
        {"/home/a/Doc/letter.odt", true},
        {"/home/a/Documents/letter.odt", false},
        {"/home/a/notes.txt", true},
        {"/home/a/notes.txt.bak", false},
        {"/home/a/Keep/x", false},
        {"/home/a/build/out.tmp", true},
        {"/home/a/cache.Tmp/data", true},
        {"/home/a/draft_v2.odt", true},
        {"/home/a/draftXv2.odt", false},
    };
    for (const auto& check : cases)
        EXPECT_EQ(rules.shouldExcludeUserFile(check.path), check.excluded) << check.path;
}

TEST_F(ExclusionTests, HiddenItemsAreLeftOutOnlyWhileTheSettingIsOn) {
    RunExclusions& rules = controller->mExclusions;
    RunExclusions::Rules loaded;
    loaded.excludeHidden = true;
    rules.setRules(loaded);
    EXPECT_TRUE(rules.shouldExcludeHiddenFile("/home/a/.profile"));
    // A hidden folder higher up is enough, although the file's own name has no leading dot. Dots
    // inside a name, as in report.v2.odt, do not count.
    EXPECT_TRUE(rules.shouldExcludeHiddenFile("/home/a/.config/app/settings.ini"));
    EXPECT_FALSE(rules.shouldExcludeHiddenFile("/home/a/report.v2.odt"));
    loaded.excludeHidden = false;
    rules.setRules(loaded);
    EXPECT_FALSE(rules.shouldExcludeHiddenFile("/home/a/.profile"));
}

TEST_F(ExclusionTests, TheControllersDefaultTestUsesTheRunsRulesAndVolumes) {
    RunExclusions& rules = controller->mExclusions;
    RunExclusions::Rules loaded;
    // Only /opt/big is given here. The rule for the home's .cache, expected below, comes from
    // defaultExclusionsForRun.
    loaded.defaults = BackupExclusions::defaultExclusionsForRun({{"/opt/big", true}});
    loaded.mountRoots = BackupExclusions::mountedVolumeRoots();
    rules.setRules(loaded);
    EXPECT_TRUE(rules.shouldExcludeDefaultFile("/opt/big/blob"));
    EXPECT_FALSE(rules.shouldExcludeDefaultFile("/opt/bigger/blob"));
    EXPECT_TRUE(rules.shouldExcludeDefaultFile(HostPaths::homeFolder() + "/.cache/thumbnails/x.png"));
    EXPECT_FALSE(rules.shouldExcludeDefaultFile(HostPaths::homeFolder() + "/Pictures/x.png"));
}

} // namespace
