/*
 * Checks which paths a backup run leaves out: by the user's rules, as hidden items, or by the
 * defaults and mounted volumes. Each test fills a Rules value, passes it to the controller's
 * mExclusions with setRules and then asks about sample paths, most of them paired with near
 * misses.
 */
#include "BackupExclusions.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

// The console user is set before the controller is built and removed only after it is destroyed,
// so the variable is there for the controller's whole life.
class ExclusionTests : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller = std::make_unique<NorvaneDaemonController>();
    }
    void TearDown() override {
        controller.reset();
        qunsetenv("NORVANE_CONSOLE_USER");
    }
    TempRoot root;
    std::unique_ptr<NorvaneDaemonController> controller;
};

TEST_F(ExclusionTests, UserRulesCoverTheirFoldersAndPartialNamesMatchWithoutRegardToCase) {
    RunExclusions& rules = controller->mExclusions;
    RunExclusions::Rules loaded;
    // The flag tells whether a rule is in force: Keep is listed with false, so /home/a/Keep/x
    // stays in the backup.
    loaded.user = {{"/home/a/Doc", true}, {"/home/a/notes.txt", true}, {"/home/a/Keep", false}};
    loaded.partialNames = {{".TMP", true}, {"draft_v", true}};
    rules.setRules(loaded);

    // A folder rule ends at a path separator, so Doc covers Doc/letter.odt but not Documents.
    // Partial names match in any case and also in a folder's name, as in cache.Tmp/data. The
    // underscore is an ordinary character: draft_v does not match draftXv2.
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
    // The file itself has a plain name; the hidden folder above it is enough. Dots further inside
    // a name, as in report.v2.odt, do not count.
    EXPECT_TRUE(rules.shouldExcludeHiddenFile("/home/a/.config/app/settings.ini"));
    EXPECT_FALSE(rules.shouldExcludeHiddenFile("/home/a/report.v2.odt"));
    loaded.excludeHidden = false;
    rules.setRules(loaded);
    EXPECT_FALSE(rules.shouldExcludeHiddenFile("/home/a/.profile"));
}

TEST_F(ExclusionTests, TheControllersDefaultTestUsesTheRunsRulesAndVolumes) {
    RunExclusions& rules = controller->mExclusions;
    RunExclusions::Rules loaded;
    loaded.defaults = BackupExclusions::defaultExclusionsForRun({{"/opt/big", true}});
    loaded.mountRoots = BackupExclusions::mountedVolumeRoots();
    rules.setRules(loaded);
    EXPECT_TRUE(rules.shouldExcludeDefaultFile("/opt/big/blob"));
    EXPECT_FALSE(rules.shouldExcludeDefaultFile("/opt/bigger/blob"));
    // No rule written in this test names this path, so the exclusion must come from the defaults
    // or the mounted volumes.
    EXPECT_TRUE(rules.shouldExcludeDefaultFile(HostPaths::underRoot("/proc/1/status")));
    EXPECT_FALSE(rules.shouldExcludeDefaultFile(HostPaths::homeFolder() + "/Pictures/x.png"));
}

} // namespace
