/*
 * Checks DaemonPreferences at three levels: the values read from a stored file, the rules worked
 * out on a Settings object without a file, and the file left behind by each setter. Reading has a
 * memory, so some cases keep one DaemonPreferences object and damage the file under it, where the
 * order of reading and damaging decides the result. Others look at the inode or the size to tell
 * whether the file was touched. The last case has two writers store different rates in the same
 * file.
 */
#include "DaemonPreferences.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A daemon preference file as the application writes it.
const QByteArray kStoredPreferences = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>SKeyL</key>
	<true/>
	<key>ShowProgressForScheduledJob</key>
	<false/>
	<key>EnableBandwidthThrottleKey</key>
	<true/>
	<key>BandwidthThrottleForIdleKey</key>
	<integer>30</integer>
	<key>BandwidthThrottleKey</key>
	<integer>80</integer>
	<key>SomethingOfTheApplication</key>
	<string>kept</string>
</dict>
</plist>
)";

// Tells a rewritten file from an untouched one, as a file replaced by a rename gets another inode.
// The result of stat() is not looked at, so a file that does not exist gives the 0 of the empty
// structure.
ino_t inodeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

} // namespace

TEST(DaemonPreferences, AFileInTheStoredFormatGivesEverySetting) {
    TempRoot root;
    const QString path = root.path("DaemonPreferences.plist");
    writeBytes(path, kStoredPreferences);
    const std::optional<DaemonPreferences::Settings> settings = DaemonPreferences(path).read();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->useSSL());
    EXPECT_EQ(settings->showProgressForScheduledJob(), false);
    EXPECT_TRUE(settings->isBandwidthThrottleEnabled());
    // The key names mislead here: the rate while the machine is in use, 30, is stored under
    // BandwidthThrottleForIdleKey, and the rate otherwise, 80, under BandwidthThrottleKey.
    // Swapping them to fit the names would turn the limits round for existing files.
    EXPECT_EQ(settings->bandwidthThrottleWhileInUse(), 30);
    EXPECT_EQ(settings->bandwidthThrottleOtherwise(), 80);
}

// The rate for a machine in use needs both the switch and the use. With the switch off, a machine
// in use still gets the other rate, 80, and not an unlimited 0.
TEST(DaemonPreferences, TheRateThatAppliesFollowsTheSwitchAndTheMachinesUse) {
    const struct {
        bool enabled;
        bool machineInUse;
        int rate;
    } cases[] = {{true, true, 30}, {true, false, 80}, {false, true, 80}, {false, false, 80}};
    for (const auto& test : cases) {
        const DaemonPreferences::Settings settings(
            {{DaemonPreferences::kEnableBandwidthThrottle, test.enabled},
             {DaemonPreferences::kBandwidthThrottleWhileInUse, 30},
             {DaemonPreferences::kBandwidthThrottleOtherwise, 80}});
        EXPECT_EQ(settings.bandwidthThrottle(test.machineInUse), test.rate)
            << test.enabled << test.machineInUse;
    }
    // Settings without a single value: the progress choice stays unset, so a caller can tell
    // "never chosen" from "no", while the rate falls back to 0.
    const DaemonPreferences::Settings none;
    EXPECT_FALSE(none.useSSL());
    EXPECT_EQ(none.showProgressForScheduledJob(), std::nullopt);
    EXPECT_EQ(none.bandwidthThrottle(true), 0);
}

TEST(DaemonPreferences, EachChangeIsStoredUnderItsKeyAndKeepsTheApplicationsSettings) {
    TempRoot root;
    const QString path = root.path("DaemonPreferences.plist");
    writeBytes(path, kStoredPreferences);
    const DaemonPreferences preferences(path);

    ASSERT_TRUE(preferences.setUseSSL(false));
    ASSERT_TRUE(preferences.setShowProgressForScheduledJob(true));
    // The first argument picks the rate to change, and false means the one otherwise:
    // BandwidthThrottleKey goes from 80 to 60 and the other rate stays 30.
    ASSERT_TRUE(preferences.setBandwidthThrottle(false, 60));
    // The switch and the rate that goes with it are stored in one call. Switched on, the number is
    // the rate while in use, so BandwidthThrottleForIdleKey goes from 30 to 45.
    ASSERT_TRUE(preferences.setBandwidthThrottleEnabled(true, 45));
    EXPECT_EQ(PropertyList::readDictionary(path), (QVariantMap{{"SKeyL", false},
                                                               {"ShowProgressForScheduledJob", true},
                                                               {"EnableBandwidthThrottleKey", true},
                                                               {"BandwidthThrottleForIdleKey", 45},
                                                               {"BandwidthThrottleKey", 60},
                                                               {"SomethingOfTheApplication", "kept"}}));
    // Switched off, the number goes to the other rate instead: BandwidthThrottleKey drops from 60
    // to 20.
    ASSERT_TRUE(preferences.setBandwidthThrottleEnabled(false, 20));
    EXPECT_EQ(PropertyList::readDictionary(path).value("BandwidthThrottleKey"), 20);
    EXPECT_EQ(PropertyList::readDictionary(path).value("EnableBandwidthThrottleKey"), false);
}

TEST(DaemonPreferences, AValueThatIsAlreadyStoredIsNotWrittenAgain) {
    TempRoot root;
    const QString path = root.path("DaemonPreferences.plist");
    writeBytes(path, kStoredPreferences);
    const ino_t before = inodeOf(path);
    // Both values equal those in kStoredPreferences, so each call must succeed and still leave the
    // file alone.
    ASSERT_TRUE(DaemonPreferences(path).setUseSSL(true));
    ASSERT_TRUE(DaemonPreferences(path).setShowProgressForScheduledJob(false));
    EXPECT_EQ(inodeOf(path), before);
}

TEST(DaemonPreferences, ADamagedFileKeepsTheSettingsLastReadAndIsNeverWrittenOver) {
    for (const FileDamage& damage : propertyListDamages()) {
        TempRoot root;
        const QString path = root.path("DaemonPreferences.plist");
        // One object serves the whole round, because the settings last read are kept in it. A new
        // object for each step would have nothing to fall back on.
        const DaemonPreferences preferences(path);
        damage.apply(path);
        EXPECT_FALSE(preferences.read()) << damage.name << ": never read, so no settings at all";

        writeBytes(path, kStoredPreferences);
        ASSERT_TRUE(preferences.read()) << damage.name;
        damage.apply(path);
        const qint64 size = QFileInfo(path).size();
        // This reading fails on the file and is answered from memory, which is why SSL is still
        // on.
        const std::optional<DaemonPreferences::Settings> settings = preferences.read();
        ASSERT_TRUE(settings) << damage.name;
        EXPECT_TRUE(settings->useSSL()) << damage.name;
        // The remembered settings serve reading only. Storing them with one change would write
        // over a file whose other entries are unknown, so the setter refuses.
        EXPECT_FALSE(preferences.setUseSSL(false)) << damage.name;
        EXPECT_EQ(QFileInfo(path).size(), size) << damage.name;
    }
}

TEST(DaemonPreferences, ALookAtTheSettingsNeverCountsAsTheirReading) {
    TempRoot root;
    const QString path = root.path("DaemonPreferences.plist");
    const DaemonPreferences preferences(path);
    writeBytes(path, kStoredPreferences);
    // The look sees the real file, SSL on, but must not fill the memory that read() falls back on.
    // After the damage, read() therefore has nothing to give and the look itself gives the
    // defaults.
    EXPECT_TRUE(preferences.readOrDefaults().useSSL());
    propertyListDamages().first().apply(path);
    EXPECT_FALSE(preferences.read()) << "only a run's reading makes the values last read";
    EXPECT_FALSE(preferences.readOrDefaults().useSSL());
}

TEST(DaemonPreferences, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    writeBytes(target, kStoredPreferences);
    const QString path = root.path("DaemonPreferences.plist");
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(DaemonPreferences(path).setUseSSL(false));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), kStoredPreferences);
}

TEST(DaemonPreferences, TheProgressWindowAndTheApplicationChangingAtOnceLoseNoSetting) {
    TempRoot root;
    const QString path = root.path("DaemonPreferences.plist");
    const DaemonPreferences preferences(path);
    // Both writers share one object and one file but have a key each. The flag and the path are
    // captured by value, since the writer is used after this call has ended; the preferences are
    // held by reference and outlive it.
    const auto writer = [&](bool whileInUse) {
        return EntryWriter{
            [&preferences, whileInUse](int round) {
                return preferences.setBandwidthThrottle(whileInUse, round);
            },
            [path, whileInUse] {
                const QVariantMap stored = PropertyList::readDictionary(path);
                return stored.value(whileInUse ? "BandwidthThrottleForIdleKey" : "BandwidthThrottleKey", -1)
                    .toInt();
            }};
    };
    // The helper answers with a text that is empty when no update was lost. As a std::string it
    // shows up readable in a failure.
    EXPECT_EQ(lostUpdatesOfTwoWriters(writer(true), writer(false)).toStdString(), "");
}
