/*
 * Follows a preference change from the stored values into the main controller. The fixture writes
 * alice's exclusions and the global switches to the user defaults file and gives the controller a
 * set of recording windows. A test then either asks the controller to take the stored values or
 * applies edited ones through the preferences controller, and reads the result from the exclusion
 * lists, the posted signal, the busy sheet and the trace file.
 */
#include "RecordingWindows.h"
#include "RemoteBrowser.h"
#include "ShellWorld.h"

#include "ApplicationPreferences.h"
#include "DictionaryFile.h"
#include "PreferenceController.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

using AP = ApplicationPreferences;

// The main window's side of a preferences change: its exclusion lists and what it rebuilds.
class PreferenceReaction : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        fillSession("alice", false);
        // Default and user exclusions each get one path set to true and one set to false, so a
        // list that drops the false entries can be told from one that keeps them.
        ASSERT_TRUE(DictionaryFile(UserDefaults::path()).change([](QVariantMap& values) {
            QVariantMap alice;
            alice.insert(AP::kDefaultExclusion, QVariantMap{{"/var", true}, {"/home/alice/Music", false}});
            alice.insert(AP::kUserSpecifiedExclusion,
                         QVariantMap{{"/home/alice/Videos", true}, {"/home/alice/Old", false}});
            alice.insert(AP::kPartialFileExclusion, QVariantMap{{"*.tmp", true}});
            values.insert("alice", alice);
            values.insert(AP::kExcludeHiddenFiles, false);
            values.insert(AP::kShowHiddenFiles, false);
            values.insert(UserDefaults::kShowSnapshots, false);
            return true;
        }));
        controller().setWindows(&windows);
    }
    // The recording windows belong to this fixture, so the controller lets go of them before the
    // base class tears its world down.
    void TearDown() override {
        controller().setWindows(nullptr);
        ShellWorld::TearDown();
    }

    // Showing the window is what fills windows.preferences, so the pointer is dereferenced only
    // after that call.
    PreferenceController& preferences() {
        controller().showPreferencesWindow();
        return *windows.preferences;
    }
    static QString trace() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

    RecordingWindows windows;
};

TEST_F(PreferenceReaction, TheLoginHandsTheStoredExclusionsToTheMainWindow) {
    // The spy counts only signals sent after it is made, so it has to exist before the call.
    QSignalSpy posted(&controller(), &NorvaneforMacController::preferenceDidChange);
    controller().setExcludePref();
    ASSERT_EQ(posted.count(), 1);
    const ExclusionLists& lists = controller().exclusionLists();
    // Only the user list is cut down to its true entries; the browser's list and the defaults keep
    // the false ones too, so "/home/alice/Old" appears in one and not in the other.
    EXPECT_EQ(lists.userSpecified, (QVariantMap{{"/home/alice/Videos", true}}));
    EXPECT_EQ(lists.browserExclusions,
              (QVariantMap{{"/home/alice/Videos", true}, {"/home/alice/Old", false}}));
    EXPECT_EQ(lists.defaults, (QVariantMap{{"/var", true}, {"/home/alice/Music", false}}));
    EXPECT_EQ(lists.partialNames, (QVariantMap{{"*.tmp", true}}));
    EXPECT_EQ(lists.partialPatterns.size(), 1);
    EXPECT_FALSE(lists.excludeHiddenFiles);
}

TEST_F(PreferenceReaction, AnExclusionAppliedInThePreferencesReachesTheMainWindow) {
    PreferenceController& window = preferences();
    // The loaded values are edited and applied as a whole, so settings the test does not touch go
    // back as they were read.
    PreferenceValues shown = window.loadPreferences();
    QVariantMap user = shown.user.value(AP::kUserSpecifiedExclusion).toMap();
    user.insert("/home/alice/Downloads", true);
    shown.user.insert(AP::kUserSpecifiedExclusion, user);
    shown.global.insert(AP::kExcludeHiddenFiles, true);
    window.applyPreferences(shown);
    EXPECT_EQ(controller().exclusionLists().userSpecified,
              (QVariantMap{{"/home/alice/Videos", true}, {"/home/alice/Downloads", true}}));
    EXPECT_TRUE(controller().exclusionLists().excludeHiddenFiles);
}

TEST_F(PreferenceReaction, TheShownHiddenFilesRebuildTheBrowsersAndTheBackupSet) {
    struct Case {
        const char* name;
        bool snapshots;
        // The remote browser's sheet: the top folder listed again, or the snapshots switched.
        QString remoteSheet;
    };
    const QList<Case> cases = {
        {"hidden files alone", false, "Loading files..."},
        {"with the snapshots", true, "Loading File Snapshots..."},
    };
    // Listening briefly gets a free local port from the system. Once the socket is closed nothing
    // answers there, so the remote listing fails quickly without leaving the machine.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    controller().session().gQuotaServerName = QString("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The trace file grows over the whole run; remembering its length lets each case look only
        // at the lines it added itself.
        const qsizetype before = trace().size();
        PreferenceController& window = preferences();
        PreferenceValues shown = window.loadPreferences();
        // Inverting the loaded value, instead of setting true, makes a real change in both cases
        // whatever the first one left stored.
        shown.global.insert(AP::kShowHiddenFiles, !shown.global.value(AP::kShowHiddenFiles).toBool());
        if (test.snapshots)
            shown.global.insert(UserDefaults::kShowSnapshots,
                                !shown.global.value(UserDefaults::kShowSnapshots).toBool());
        window.applyPreferences(shown);
        // The sheet is read straight after the apply, while the remote browser is still busy and
        // before the wait below lets events run.
        EXPECT_EQ(controller().mainWindowState().remoteBusySheet, test.remoteSheet);
        const QString lines = trace().mid(before);
        for (const char* line : {"refreshLocalFiles", "resetBackupSet"})
            EXPECT_TRUE(lines.contains(line)) << line;
        // The next case must start with an idle remote browser, so the failed request is given
        // time to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().remoteBrowser().isRemoteBrowserBusy(); },
                                    TestTime::scaled(60000)));
    }
}

} // namespace
