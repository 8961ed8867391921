/*
 * Runs CDPSettings on property list files in a temporary folder of its own for each case. A file
 * is put in place first, as stored bytes, through PropertyList or by damaging it, then read or
 * switched off, and the result is checked both through the class and in the file itself. The last
 * case lets two writers change one file and looks for lost updates.
 */
#include "CDPSettings.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Settings as the application writes them: on, every two minutes.
const QByteArray kStoredSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Enabled</key>
	<string>1</string>
	<key>Frequency</key>
	<integer>2</integer>
</dict>
</plist>
)";

} // namespace

TEST(CDPSettings, SettingsInTheStoredFormatGiveTheSwitchAndTheFrequency) {
    TempRoot root;
    const QString path = root.path("alice/ContinuousProtection.plist");
    writeBytes(path, kStoredSettings);
    const CDPSettings::Settings settings = CDPSettings(path).read();
    EXPECT_EQ(settings.enabled, 1);
    EXPECT_EQ(settings.frequency, 2);
    // The types are swapped against the stored format: the switch is now a number and the
    // frequency a text. Both must still read as the numbers 1 and 5.
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"Enabled", 1}, {"Frequency", "5"}}));
    EXPECT_EQ(CDPSettings(path).read().enabled, 1);
    EXPECT_EQ(CDPSettings(path).read().frequency, 5);
}

TEST(CDPSettings, SwitchingOffStoresTheTextZeroAndKeepsTheFrequency) {
    TempRoot root;
    const QString path = root.path("alice/ContinuousProtection.plist");
    writeBytes(path, kStoredSettings);
    ASSERT_TRUE(CDPSettings(path).disable());
    // Off is stored as the text "0", the type the switch had before, while the frequency stays the
    // integer 2.
    EXPECT_EQ(PropertyList::readDictionary(path), (QVariantMap{{"Enabled", "0"}, {"Frequency", 2}}));
    EXPECT_EQ(CDPSettings(path).read().enabled, 0);
}

TEST(CDPSettings, DamagedSettingsMeanOffAndAreNeverWrittenOver) {
    for (const FileDamage& damage : propertyListDamages()) {
        TempRoot root;
        const QString path = root.path("ContinuousProtection.plist");
        damage.apply(path);
        // The size is taken after the damage and compared at the end. Unlike the contents, it can
        // also be asked of a pipe, which would block a reader.
        const qint64 size = QFileInfo(path).size();
        EXPECT_EQ(CDPSettings(path).read().enabled, 0) << damage.name;
        EXPECT_FALSE(CDPSettings(path).disable()) << damage.name;
        EXPECT_EQ(QFileInfo(path).size(), size) << damage.name;
    }
}

TEST(CDPSettings, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    writeBytes(target, kStoredSettings);
    const QString path = root.path("ContinuousProtection.plist");
    ASSERT_TRUE(QFile::link(target, path));
    // The link leads to sound settings that are on, so the refusal comes from the link and not
    // from what it holds.
    EXPECT_FALSE(CDPSettings(path).disable());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), kStoredSettings);
}

TEST(CDPSettings, SwitchingOffWhileTheApplicationChangesTheFrequencyLosesNeither) {
    TempRoot root;
    const QString path = root.path("ContinuousProtection.plist");
    const CDPSettings settings(path);
    const DictionaryFile application(path);
    // Only the daemon switches off here, so its entry is its last round once it did.
    std::atomic<int> switchedOff = -1;
    // The round is noted before the switch is stored, so whoever finds the switch off also finds a
    // round to report.
    const EntryWriter daemon{[&](int round) {
                                 switchedOff = round;
                                 return settings.disable();
                             },
                             [&] { return settings.read().enabled == 0 ? switchedOff.load() : -1; }};
    const EntryWriter frequency{
        [&](int round) {
            // The callback touches only the frequency in the map it is given. A switch stored by
            // the other writer in the meantime must therefore still be there afterwards.
            return application.change([round](QVariantMap& stored) {
                stored["Frequency"] = round;
                return true;
            });
        },
        [&] { return PropertyList::readDictionary(path).value("Frequency", -1).toInt(); }};
    EXPECT_EQ(lostUpdatesOfTwoWriters(daemon, frequency).toStdString(), "");
}
