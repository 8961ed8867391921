/*
 * These tests run the load and apply of the preference controller over property list files in a
 * temporary root. A test prepares the files, loads the values with their notices, alters a copy as
 * the window would, applies it and reads the files again, so the checks rest on what is on disk.
 * The login step, fetchPreferenceValuesFromFile, is called separately where a test needs it. The
 * checks follow the apply directly, without an event loop, so they count on it being finished when
 * the call returns.
 */
#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "CDPSettings.h"
#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "HostPaths.h"
#include "LoginItems.h"
#include "MultipleMacState.h"
#include "PreferenceController.h"
#include "PreferenceFixture.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <optional>

#include <gtest/gtest.h>

namespace {

using AP = ApplicationPreferences;
using DP = DaemonPreferences;

// The members are public because the lambdas in the table of cases reach the helpers through a
// reference to this base class, which protected access would not allow from a test body.
class PreferenceFiles : public ::testing::Test {
public:
    void SetUp() override {
        appCoreTestApp();
        account = fixtureAccount(root);
    }

    // These helpers read the file anew on each call, so a value taken after an apply is the stored
    // one and not something the controller remembers.
    QVariantMap application() const { return PropertyList::readDictionary(account.applicationFile); }
    // Settings of one user lie in a map under his name, beside the global keys of the same file.
    // Without such an entry toMap gives an empty map.
    QVariantMap user() const { return application().value("alice").toMap(); }
    QVariantMap daemon() const { return PropertyList::readDictionary(account.daemonFile); }
    QVariantMap protection() const { return PropertyList::readDictionary(account.protectionFile); }

    // Every key at a value of its own, so that a write of a default would show.
    void writeFullFixture() const {
        QVariantMap defaults;
        // The paths ending in "/tmp" are switched off, so the stored map differs from the one a
        // first login makes, where each path is true.
        for (const QString& path : BackupExclusions::defaultExclusionList())
            defaults.insert(path, path.endsWith("/tmp") ? false : true);
        const QVariantMap alice{{AP::kDefaultExclusion, defaults},
                                {AP::kUserSpecifiedExclusion, QVariantMap{{"/home/alice/Videos", true}}},
                                {AP::kPartialFileExclusion, QVariantMap{{"*.tmp", true}}},
                                {AP::kEnableCutoffTime, true},
                                {AP::kCutoffTime, QDateTime(QDate(2026, 3, 1), QTime(22, 30), Qt::UTC)},
                                {AP::kAutomaticSync, true},
                                {AP::kBackupFailTextFieldValue, qint64(12)}};
        ASSERT_TRUE(PropertyList::write(account.applicationFile,
                                        QVariantMap{{AP::kDesktopNotification, false},
                                                    {AP::kSleepWakeupMode, true},
                                                    {AP::kStartMissedScheduleBackup, false},
                                                    {AP::kShowHiddenFiles, false},
                                                    {AP::kPrefWindowWidth, 640.0},
                                                    {AP::kBandwidthThrottle, qint64(70)},
                                                    {"RecentSearchedItems", QVariantList{"a"}},
                                                    {"alice", alice},
                                                    {"bob", QVariantMap{{AP::kEnableCutoffTime, false}}}}));
        // The 70 here equals the application's own kBandwidthThrottle above. An apply brings the
        // window's rate to both files, so the two must agree for a run without changes to leave
        // the bytes alone.
        ASSERT_TRUE(PropertyList::write(account.daemonFile,
                                        QVariantMap{{DP::kEnableBandwidthThrottle, true},
                                                    {DP::kBandwidthThrottleOtherwise, qint64(70)},
                                                    {DP::kBandwidthThrottleWhileInUse, qint64(30)},
                                                    {DP::kUseSSL, true}}));
        ASSERT_TRUE(MultipleMacState(account.multipleMacFile).setEnabled("alice", "ALICEPC_MAC"));
        // The protection file holds its switch and frequency as strings, "1" and "30", and names
        // the user they belong to. With another name they load as off.
        ASSERT_TRUE(
            PropertyList::write(account.protectionFile, QVariantMap{{CDPSettings::kEnabled, "1"},
                                                                    {CDPSettings::kFrequency, "30"},
                                                                    {CDPSettings::kUsername, "alice"}}));
        ASSERT_TRUE(PropertyList::write(account.lastLoginFile,
                                        QVariantMap{{"UserName", "alice"}, {"RememberPassword", true}}));
    }

    TempRoot root;
    PreferenceAccount account;
};

TEST_F(PreferenceFiles, AFirstLoginTakesTheOlderThrottleOnceAndFillsOnlyWhatIsMissing) {
    // There is no daemon file yet, which is what makes this a first login. The older rate of 40
    // must turn up there as kBandwidthThrottleOtherwise.
    ASSERT_TRUE(
        PropertyList::write(account.applicationFile, QVariantMap{{AP::kOlderBandwidthThrottle, qint64(40)},
                                                                 {AP::kSleepWakeupMode, false}}));
    PreferenceController::fetchPreferenceValuesFromFile(account);

    // The whole map is compared, so a key too many fails as well as a wrong value. Of the three,
    // only the 40 comes from the older setting; false and 25 are defaults.
    EXPECT_EQ(daemon(), (QVariantMap{{DP::kEnableBandwidthThrottle, false},
                                     {DP::kBandwidthThrottleOtherwise, qint64(40)},
                                     {DP::kBandwidthThrottleWhileInUse, qint64(25)}}));
    const QVariantMap global = application();
    EXPECT_EQ(global.value(AP::kSleepWakeupMode), QVariant(false)) << "a value there is never replaced";
    for (const auto& [key, value] :
         QList<std::pair<QString, QVariant>>{{AP::kDesktopNotification, true},
                                             {AP::kShowHiddenFiles, false},
                                             {AP::kPrefWindowWidth, 500.0},
                                             {AP::kExcludeHiddenFiles, true},
                                             {AP::kStartMissedScheduleBackup, true},
                                             {AP::kShouldIgnoreCaseInSearch, true}})
        EXPECT_EQ(global.value(key), value) << key.toStdString();
    const QVariantMap defaults = user().value(AP::kDefaultExclusion).toMap();
    // The equal size together with the look at each path below shows that the map holds the
    // default paths and nothing besides.
    EXPECT_EQ(defaults.size(), BackupExclusions::defaultExclusionList().size());
    for (const QString& path : BackupExclusions::defaultExclusionList())
        EXPECT_EQ(defaults.value(path), QVariant(true)) << path.toStdString();

    const QByteArray daemonBytes = bytesOf(account.daemonFile);
    const QByteArray applicationBytes = bytesOf(account.applicationFile);
    // The older rate is set to 60 after the first login. If a second login took it over again, the
    // daemon file would no longer match the bytes saved with 40.
    ASSERT_TRUE(DictionaryFile(account.applicationFile).change([](QVariantMap& values) {
        values.insert(AP::kOlderBandwidthThrottle, qint64(60));
        return true;
    }));
    const QByteArray changedApplication = bytesOf(account.applicationFile);
    PreferenceController::fetchPreferenceValuesFromFile(account);
    EXPECT_EQ(bytesOf(account.daemonFile), daemonBytes) << "only the first login makes the daemon file";
    EXPECT_EQ(bytesOf(account.applicationFile), changedApplication) << "nothing missing, nothing written";
    // Shows that the change to 60 really reached the file, without which the two comparisons above
    // would prove little.
    EXPECT_NE(changedApplication, applicationBytes);
}

TEST_F(PreferenceFiles, AUserWhoChoseKeepsHisDefaultExclusions) {
    // One path, switched off, stands for a user's own choice. The login fills in a missing
    // exclusion map but does not add missing paths to one that is there, so the map must come back
    // with this single entry.
    const QVariantMap chosen{{HostPaths::underRoot("/usr"), false}};
    ASSERT_TRUE(PropertyList::write(account.applicationFile,
                                    QVariantMap{{"alice", QVariantMap{{AP::kDefaultExclusion, chosen}}}}));
    PreferenceController::fetchPreferenceValuesFromFile(account);
    EXPECT_EQ(user().value(AP::kDefaultExclusion).toMap(), chosen);
}

TEST_F(PreferenceFiles, LoadingThenApplyingWithoutAChangeLeavesEveryFileAsItWasAndPostsNothing) {
    account.isOrka = true;
    writeFullFixture();
    const QStringList files{account.applicationFile, account.daemonFile, account.multipleMacFile,
                            account.protectionFile, account.lastLoginFile};
    // Bytes are compared rather than parsed values, because a rewrite with the same content in
    // another layout would otherwise go unnoticed.
    QList<QByteArray> before;
    for (const QString& file : files)
        before << bytesOf(file);
    PreferenceController controller(account);
    // The spy has to be connected before the apply, as it records only signals sent after it was
    // made.
    QSignalSpy posted(&controller, &PreferenceController::preferenceDidChange);
    const PreferenceValues shown = controller.loadPreferences();
    EXPECT_TRUE(shown.notices.isEmpty()) << shown.notices.join("\n").toStdString();
    controller.applyPreferences(shown);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(bytesOf(files[i]), before[i]) << files[i].toStdString();
    EXPECT_EQ(posted.count(), 0);
}

// The edge cases of the files, each from its own fixture.
TEST_F(PreferenceFiles, WhatTheWindowChangesReachesOnlyItsOwnKeys) {
    // Each case gives a change to the loaded values and a check of the files afterwards. The check
    // also receives the values as they were loaded, before the change. The lambdas capture nothing
    // and get the fixture as an argument.
    const struct {
        const char* name;
        bool daemonFileGoneAtApply;
        std::function<void(PreferenceValues&)> change;
        std::function<void(const PreferenceFiles&, const PreferenceValues& loaded)> check;
    } cases[] = {
        {"auto-pause off keeps the stored rate for the machine in use", false,
         [](PreferenceValues& values) {
             // With the switch off in the same apply, the 60 is dropped and the file keeps the 30
             // of the fixture.
             values.daemon.insert(DP::kEnableBandwidthThrottle, false);
             values.daemon.insert(DP::kBandwidthThrottleWhileInUse, qint64(60));
         },
         [](const PreferenceFiles& test, const PreferenceValues&) {
             EXPECT_EQ(test.daemon().value(DP::kBandwidthThrottleWhileInUse), QVariant(qint64(30)));
             EXPECT_EQ(test.daemon().value(DP::kEnableBandwidthThrottle), QVariant(false));
         }},
        {"a daemon file missing at apply is made empty and gets nothing", true,
         [](PreferenceValues& values) { values.daemon.insert(DP::kBandwidthThrottleOtherwise, qint64(20)); },
         [](const PreferenceFiles& test, const PreferenceValues&) {
             // The existence check is needed beside the empty map, to tell an empty file that was
             // made from no file at all.
             EXPECT_TRUE(QFileInfo::exists(test.account.daemonFile));
             EXPECT_EQ(test.daemon(), QVariantMap());
         }},
        {"protection switched off keeps its frequency and loads off at real time", false,
         [](PreferenceValues& values) { values.continuousProtection = false; },
         [](const PreferenceFiles& test, const PreferenceValues& loaded) {
             EXPECT_TRUE(loaded.continuousProtection);
             EXPECT_EQ(loaded.protectionFrequency, "30");
             EXPECT_EQ(test.protection().value(CDPSettings::kEnabled), QVariant("0"));
             // The file keeps "30" although a load with protection off reports "1". The frequency
             // shown in the window is therefore not always the stored one, and the apply must not
             // write the shown one over it.
             EXPECT_EQ(test.protection().value(CDPSettings::kFrequency), QVariant("30"));
             PreferenceController again(test.account);
             const PreferenceValues next = again.loadPreferences();
             EXPECT_FALSE(next.continuousProtection);
             EXPECT_EQ(next.protectionFrequency, "1");
         }},
        {"the window's throttle reaches the daemon file and the application's copy", false,
         [](PreferenceValues& values) { values.daemon.insert(DP::kBandwidthThrottleOtherwise, qint64(100)); },
         [](const PreferenceFiles& test, const PreferenceValues&) {
             EXPECT_EQ(test.daemon().value(DP::kBandwidthThrottleOtherwise), QVariant(qint64(100)));
             EXPECT_EQ(test.application().value(AP::kBandwidthThrottle), QVariant(qint64(100)));
             EXPECT_EQ(test.daemon().value(DP::kUseSSL), QVariant(true)) << "another program's key stays";
         }},
        {"the switches of every job follow the window", false,
         [](PreferenceValues& values) {
             // The fixture stores both switches as false, so setting them to true is a real change
             // for the apply to carry on to the jobs.
             values.global.insert(AP::kDesktopNotification, true);
             values.global.insert(AP::kStartMissedScheduleBackup, true);
         },
         [](const PreferenceFiles&, const PreferenceValues&) {
             for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
                 EXPECT_TRUE(item.displayDesktopNotification());
                 EXPECT_TRUE(item.shouldStartMissedScheduleBackup());
             }
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        account.isOrka = true;
        // The full set is written again for each case, which puts back what an earlier case
        // changed or removed, so the cases do not depend on their order.
        writeFullFixture();
        NorvaneScheduleItem job;
        job.setNorvaneUserName("alice");
        // Two jobs are stored so that an update which stopped at the first one would be caught.
        ASSERT_TRUE(SchedulesArchive::write({job, job}));
        PreferenceController controller(account);
        const PreferenceValues loaded = controller.loadPreferences();
        // The file goes away between load and apply, so the values in hand still come from a
        // complete file.
        if (test.daemonFileGoneAtApply)
            QFile::remove(account.daemonFile);
        PreferenceValues shown = loaded;
        test.change(shown);
        controller.applyPreferences(shown);
        test.check(*this, loaded);
    }
}

TEST_F(PreferenceFiles, AnotherUsersProtectionSettingsLoadAsOff) {
    account.isOrka = true;
    // The stored settings are on with a frequency of 10, but they belong to bob. Alice must get
    // false and "1", the same values as for protection switched off.
    ASSERT_TRUE(PropertyList::write(account.protectionFile, QVariantMap{{CDPSettings::kEnabled, "1"},
                                                                        {CDPSettings::kFrequency, "10"},
                                                                        {CDPSettings::kUsername, "bob"}}));
    PreferenceController controller(account);
    const PreferenceValues shown = controller.loadPreferences();
    EXPECT_FALSE(shown.continuousProtection);
    EXPECT_EQ(shown.protectionFrequency, "1");
}

TEST_F(PreferenceFiles, WrongValuesShowTheDefaultsWithANoticeAndAreMendedAtApplyKeepingOtherKeys) {
    // Four values are wrong: a string where a switch belongs, and the numbers 45, 1000 and -5
    // outside their ranges. They lie in two files, and two notices are expected, not four.
    ASSERT_TRUE(PropertyList::write(
        account.applicationFile,
        QVariantMap{{AP::kDesktopNotification, "yes"},
                    {"RecentSearchedItems", QVariantList{"kept"}},
                    {"alice", QVariantMap{{AP::kBackupFailTextFieldValue, qint64(45)}}}}));
    ASSERT_TRUE(
        PropertyList::write(account.daemonFile, QVariantMap{{DP::kBandwidthThrottleOtherwise, qint64(1000)},
                                                            {DP::kBandwidthThrottleWhileInUse, qint64(-5)},
                                                            {DP::kUseSSL, true}}));
    PreferenceController controller(account);
    const PreferenceValues shown = controller.loadPreferences();
    EXPECT_EQ(shown.notices.size(), 2) << shown.notices.join("\n").toStdString();
    EXPECT_EQ(shown.global.value(AP::kDesktopNotification), QVariant(true));
    EXPECT_EQ(shown.user.value(AP::kBackupFailTextFieldValue), QVariant(qint64(7)));
    EXPECT_EQ(shown.daemon.value(DP::kBandwidthThrottleOtherwise), QVariant(qint64(100)));
    // A value out of range gives way to the default and not to the nearest limit: -5 becomes 25.
    EXPECT_EQ(shown.daemon.value(DP::kBandwidthThrottleWhileInUse), QVariant(qint64(25)));

    // The values go back unchanged by the user, so the mended entries on disk come from the apply
    // itself.
    controller.applyPreferences(shown);
    EXPECT_EQ(application().value(AP::kDesktopNotification), QVariant(true));
    EXPECT_EQ(application().value("RecentSearchedItems"), QVariant(QVariantList{"kept"}));
    EXPECT_EQ(user().value(AP::kBackupFailTextFieldValue), QVariant(qint64(7)));
    // The map holds just the three keys it had before. The apply mends wrong values but does not
    // add kEnableBandwidthThrottle, which was missing from the file.
    EXPECT_EQ(daemon(), (QVariantMap{{DP::kBandwidthThrottleOtherwise, qint64(100)},
                                     {DP::kBandwidthThrottleWhileInUse, qint64(25)},
                                     {DP::kUseSSL, true}}));
}

TEST_F(PreferenceFiles, ADamagedFileShowsItsDefaultsAndOnlyTheUsersApplyStartsItAfreshKeepingItAside) {
    for (const FileDamage& damage : propertyListDamages()) {
        SCOPED_TRACE(damage.name);
        QFile::remove(account.daemonFile);
        // The copy set aside for the previous damage has to go, or the comparison at the end of
        // the loop could meet the wrong bytes.
        QFile::remove(account.daemonFile + ".damaged");
        QFile::remove(account.applicationFile);
        damage.apply(account.daemonFile);
        // A damage may leave something at the path that is not a regular file. There are no bytes
        // to remember then, and the end of the loop takes another branch.
        const bool regular = QFileInfo(account.daemonFile).isFile();
        const QByteArray damaged = regular ? bytesOf(account.daemonFile) : QByteArray();
        PreferenceController::fetchPreferenceValuesFromFile(account);
        PreferenceController controller(account);
        PreferenceValues shown = controller.loadPreferences();
        EXPECT_FALSE(shown.notices.isEmpty());
        EXPECT_EQ(shown.daemon.value(DP::kBandwidthThrottleOtherwise), QVariant(qint64(100)));
        // The optional tells a callback that never ran from one that reported false: an empty
        // optional is not equal to false, so the check below fails in the first case.
        std::optional<bool> stored;
        controller.saveShowProgressPreference(false, [&stored](bool done) { stored = done; });
        EXPECT_EQ(stored, false) << "only the apply writes over it";
        shown.daemon.insert(DP::kBandwidthThrottleOtherwise, qint64(50));
        controller.applyPreferences(shown);
        if (!regular) {
            EXPECT_FALSE(QFileInfo(account.daemonFile).isFile()) << "what is no file is never replaced";
            continue;
        }
        EXPECT_EQ(daemon().value(DP::kBandwidthThrottleOtherwise), QVariant(qint64(50)));
        // The refused save of false has left no trace: the fresh file holds the default true.
        EXPECT_EQ(daemon().value(DP::kShowProgressForScheduledJob), QVariant(true));
        // The bytes were taken before the login, the load and the refused save, so equality also
        // shows that none of these touched the damaged file.
        EXPECT_EQ(bytesOf(account.daemonFile + ".damaged"), damaged);
    }
}

// The monitor and the daemon's runs read the last login's details; a close of the window leaves
// one there, empty when the login wrote none.
TEST_F(PreferenceFiles, AMissingLastLoginFileIsMadeEmptyAtApplyAndADamagedOneIsLeft) {
    PreferenceController controller(account);
    controller.applyPreferences(controller.loadPreferences());
    ASSERT_TRUE(QFileInfo::exists(account.lastLoginFile));
    EXPECT_EQ(PropertyList::load(account.lastLoginFile).status, PropertyList::Status::Read);
    EXPECT_TRUE(PropertyList::readDictionary(account.lastLoginFile).isEmpty());
    // Qt reports the owner's rights a second time as the user's when the process owns the file.
    // The exact match means reading and writing for the owner and no rights for group or others.
    EXPECT_EQ(QFileInfo(account.lastLoginFile).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The text breaks off inside the dictionary and cannot be parsed. Unlike a damaged daemon
    // file, this one is not started afresh by the apply.
    writeBytes(account.lastLoginFile, "<plist><dict><key>UserName</key>");
    controller.applyPreferences(controller.loadPreferences());
    EXPECT_EQ(bytesOf(account.lastLoginFile), QByteArray("<plist><dict><key>UserName</key>"));
}

TEST_F(PreferenceFiles, StartAtLoginWritesOneAutostartEntryAndOffRemovesIt) {
    writeFullFixture();
    PreferenceController controller(account);
    PreferenceValues shown = controller.loadPreferences();
    shown.global.insert(AP::kConnectAfterReboot, true);
    // The same values are applied twice, because a second apply must find the entry already there
    // and not add another.
    controller.applyPreferences(shown);
    controller.applyPreferences(shown);
    std::optional<QList<LoginItems::Item>> items = LoginItems::list();
    // An empty optional is kept apart from an empty list, so a list that could not be had does not
    // pass for "no entries" in the check after switching off.
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->front().programPath, account.programPath);
    QProcess validate;
    // The desktop-file-validate program has to be installed where the tests run. If it cannot be
    // started, waitForFinished returns false and the test fails.
    validate.start("desktop-file-validate", {items->front().entryPath});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    shown.global.insert(AP::kConnectAfterReboot, false);
    controller.applyPreferences(shown);
    items = LoginItems::list();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->isEmpty());
}

TEST_F(PreferenceFiles, TheMultipleComputerChoiceIsStoredOnlyWhenTheWindowChangedIt) {
    PreferenceController controller(account);
    QSignalSpy changed(&controller, &PreferenceController::multipleMacChanged);
    PreferenceValues shown = controller.loadPreferences();
    shown.multipleMacBackup = true;
    controller.applyPreferences(shown);
    EXPECT_FALSE(QFileInfo::exists(account.multipleMacFile)) << "the box alone, without the option changed";

    // This flag, and not the box, makes the apply store the choice. The box is still on from the
    // apply before, which wrote no file.
    shown.multipleMacOptionChanged = true;
    shown.multipleMacFolder = "STUDIO_MAC";
    shown.multipleMacTypedName = "Studio";
    controller.applyPreferences(shown);
    MultipleMacState::Entry entry = MultipleMacState(account.multipleMacFile).entryFor("alice");
    EXPECT_EQ(entry.choice, MultipleMacState::Choice::On);
    EXPECT_EQ(entry.folderName, "STUDIO_MAC");
    EXPECT_EQ(entry.userEnteredFolderName, "Studio");
    // The spy has counted since the start, so a total of one also shows that the first apply sent
    // no signal.
    EXPECT_EQ(changed.count(), 1);

    shown = controller.loadPreferences();
    EXPECT_TRUE(shown.multipleMacBackup);
    shown.multipleMacBackup = false;
    // The load replaced the whole set of values, so the flag is set again for this second change.
    shown.multipleMacOptionChanged = true;
    controller.applyPreferences(shown);
    entry = MultipleMacState(account.multipleMacFile).entryFor("alice");
    EXPECT_EQ(entry.choice, MultipleMacState::Choice::Off);
    // Switching off also clears the stored folder name, so "STUDIO_MAC" must not remain in the
    // entry.
    EXPECT_TRUE(entry.folderName.isEmpty());
    EXPECT_EQ(changed.count(), 2) << "the main window follows the switch turned off as well";
}

} // namespace
