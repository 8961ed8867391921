/*
 * Checks how a stored property list turns into typed settings, and what a caller gets when a value
 * was never stored or the file is damaged. The first test writes the sample list into a temporary
 * root and reads it back, the machine's values first and then one user's. The second asks a
 * Settings that no file has filled, so it pins the defaults. The last depends on order: a good
 * read has to come before the damage for there to be exclusions to keep.
 */
#include "ApplicationPreferences.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

// An application preference file as the application writes it: the machine's settings (two of
// them with a blank at the end of the key) and one entry per account user.
const QByteArray kStoredPreferences = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>DesktopNotificationKey </key>
	<false/>
	<key>PowerAfterScheduledJob </key>
	<true/>
	<key>SleepWakeupModeKey</key>
	<false/>
	<key>enableExcludeHiddenFilesKey</key>
	<false/>
	<key>alice@example.com</key>
	<dict>
		<key>User specified Exclusion</key>
		<dict>
			<key>/home/alice/secret</key>
			<true/>
		</dict>
		<key>Default Exclusion</key>
		<dict>
			<key>/home/alice/.cache</key>
			<true/>
		</dict>
		<key>Partial File Exclusion</key>
		<dict>
			<key>*.tmp</key>
			<true/>
		</dict>
		<key>AutomaticSync</key>
		<true/>
		<key>BackupFailTextFieldValue</key>
		<integer>3</integer>
		<key>EnableCutoffTimeKey</key>
		<true/>
		<key>CutoffTimeKey</key>
		<date>2024-03-01T18:30:00Z</date>
	</dict>
</dict>
</plist>
)";

} // namespace

TEST(ApplicationPreferences, AFileInTheStoredFormatGivesTheMachinesAndEachUsersSettings) {
    TempRoot root;
    const QString path = root.path("ApplicationPreferences.plist");
    writeBytes(path, kStoredPreferences);
    const std::optional<ApplicationPreferences::Settings> settings = ApplicationPreferences(path).read();
    ASSERT_TRUE(settings);
    // A stored false has to stay apart from a key that was never set, which gives nullopt.
    EXPECT_EQ(settings->desktopNotification(), false);
    // The default is false, so true here shows that the key was found with the blank at its end.
    EXPECT_TRUE(settings->powerAfterScheduledJob());
    EXPECT_EQ(settings->sleepWakeupMode(), false);
    EXPECT_FALSE(settings->excludesHiddenFiles());

    const ApplicationPreferences::UserSettings alice = settings->user("alice@example.com");
    EXPECT_EQ(alice.userSpecifiedExclusions(), (QVariantMap{{"/home/alice/secret", true}}));
    EXPECT_EQ(alice.defaultExclusions(), (QVariantMap{{"/home/alice/.cache", true}}));
    EXPECT_EQ(alice.partialFileExclusions(), (QVariantMap{{"*.tmp", true}}));
    EXPECT_TRUE(alice.isAutomaticSyncEnabled());
    EXPECT_EQ(alice.backupFailDays(), 3);
    EXPECT_TRUE(alice.isCutoffEnabled());
    EXPECT_EQ(alice.cutoffTime(), QDateTime(QDate(2024, 3, 1), QTime(18, 30), Qt::UTC));
}

TEST(ApplicationPreferences, WhatTheUserNeverSetGivesTheDefaults) {
    const ApplicationPreferences::Settings none;
    EXPECT_EQ(none.desktopNotification(), std::nullopt);
    EXPECT_EQ(none.sleepWakeupMode(), std::nullopt);
    EXPECT_FALSE(none.powerAfterScheduledJob());
    EXPECT_TRUE(none.excludesHiddenFiles());
    // A user without an entry still gives a usable UserSettings, so callers need no check before
    // asking it.
    const ApplicationPreferences::UserSettings nobody = none.user("bob");
    EXPECT_TRUE(nobody.userSpecifiedExclusions().isEmpty());
    EXPECT_FALSE(nobody.isAutomaticSyncEnabled());
    EXPECT_EQ(nobody.backupFailDays(), 0);
    EXPECT_FALSE(nobody.isCutoffEnabled());
    EXPECT_FALSE(nobody.cutoffTime().isValid());
}

TEST(ApplicationPreferences, ADamagedFileKeepsTheExclusionsLastRead) {
    for (const FileDamage& damage : propertyListDamages()) {
        TempRoot root;
        const QString path = root.path("ApplicationPreferences.plist");
        const ApplicationPreferences preferences(path);
        damage.apply(path);
        // With no good read before it, a damaged file gives no settings at all.
        EXPECT_FALSE(preferences.read()) << damage.name;

        writeBytes(path, kStoredPreferences);
        ASSERT_TRUE(preferences.read()) << damage.name;
        damage.apply(path);
        // The file is damaged again, yet the exclusions of the read above come back; plain
        // defaults would give an empty map, and /home/alice/secret would no longer count as
        // excluded.
        EXPECT_EQ(preferences.readOrDefaults().user("alice@example.com").userSpecifiedExclusions(),
                  (QVariantMap{{"/home/alice/secret", true}}))
            << damage.name;
    }
}
