/*
 * Runs shell actions on the real controller and reads their outcome from a scripted window layer,
 * the trace file, a bus or the scheduler's signals. Tests that need windows hand the controller
 * the address of a local RecordingWindows, act, pick out the recorded calls by name, and set the
 * pointer back to null before that object goes away. The restore test also plays the desktop's
 * file manager on the test's bus, first absent and then present.
 */
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "HostPaths.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

namespace {

using ShellActions = ShellWorld;

// Reads the whole file on every call, so a caller that wants one action's lines keeps the earlier
// text and looks past its length.
QString trace() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
}

TEST_F(ShellActions, TheWebSiteAndTheHelpOpenInTheBrowser) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    controller().performAction("showWebsite:");
    controller().performAction("launchHelp:");
    EXPECT_EQ(
        windows.calls.filter("openUrl"),
        (QStringList{
            "openUrl https://www.norvane.example",
            "openUrl " +
                QUrl::fromLocalFile(HostPaths::resourcesFolder() + "/NorvaneHelp/index.html").toString()}));
    controller().setWindows(nullptr);
}

TEST_F(ShellActions, TheProgressWindowGoesWhereTheUserLeftIt) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    controller().setProgressWindowPosition("Restore");
    const UserDefaults defaults(UserDefaults::path());
    // Saved after the Restore call and under the backup window's key, so only the Backup call
    // finds a frame: QRect(40, 50, 480, 160) comes back as origin {40, 50} and size {480, 160}.
    ASSERT_TRUE(defaults.setFrame(QRect(40, 50, 480, 160), UserDefaults::kBackupWindowPosition));
    controller().setProgressWindowPosition("Backup");
    EXPECT_EQ(windows.calls.filter("showProgressWindow"),
              (QStringList{"showProgressWindow Restore: Norvane for Mac progress at the centre",
                           "showProgressWindow Backup: Norvane for Mac progress at {{40, 50}, {480, 160}}"}));
    controller().setWindows(nullptr);
}

TEST_F(ShellActions, APrivateKeyAccountSharesNothing) {
    struct Case {
        const char* name;
        bool orka;
        bool defaultKey;
        QStringList selected;
        QString sheet;
        bool shared;
    };
    const QList<Case> cases = {
        {"Orka with a private key", true, false, {"/Docs"}, "beginSheet Private Key", false},
        {"Orka with the default key", true, true, {"/Docs"}, "", true},
        {"classic, nothing selected", false, true, {}, "beginSheet Nothing To Share", false},
    };
    for (const Case& test : cases) {
        RecordingWindows windows;
        controller().setWindows(&windows);
        fillSession("alice", test.orka);
        controller().session().isDefaultKeySet = test.defaultKey;
        const QString before = trace();
        controller().onShare(test.selected);
        // With no sheet begun, value(0) yields an empty string, which equals the empty sheet of
        // the default-key case.
        EXPECT_EQ(windows.calls.filter("beginSheet").value(0), test.sheet) << test.name;
        // Only text added since the snapshot counts, so a "shareFiles" traced by the second case
        // cannot satisfy or spoil the third.
        EXPECT_EQ(trace().mid(before.size()).contains("shareFiles"), test.shared) << test.name;
        controller().setWindows(nullptr);
    }
}

// Stands in for the desktop's file manager on the test's bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Q_SCRIPTABLE is what makes ExportScriptableSlots publish this slot. The unused second string
    // must stay, as it is part of the D-Bus signature callers use.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

TEST_F(ShellActions, ARestoredFileIsShownByTheFileManagerElseItsFolderOpens) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    controller().setBus(QDBusConnection::connectToBus(bus->address(), "application"));
    controller().setRestoreFilePath("/home/alice/Restored/report.pdf");
    // A sheet's end acts only after its begin and uses that begin up, so both rounds begin the
    // sheet again.
    controller().sheets().sheetBegan("Restore");
    controller().sheetDidEnd(1, "Restore");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windows.calls.filter("openUrl").isEmpty(); }, 10000));
    EXPECT_EQ(windows.calls.filter("openUrl"), (QStringList{"openUrl file:///home/alice/Restored"}));

    FakeFileManager manager;
    QDBusConnection desktop = QDBusConnection::connectToBus(bus->address(), "desktop");
    // The object goes on the bus before the service name, so whoever finds the name also finds the
    // object.
    ASSERT_TRUE(desktop.registerObject("/org/freedesktop/FileManager1", &manager,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(desktop.registerService("org.freedesktop.FileManager1"));
    windows.calls.clear();
    controller().sheets().sheetBegan("Restore");
    controller().sheetDidEnd(1, "Restore");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 10000));
    EXPECT_EQ(manager.shown, (QStringList{"file:///home/alice/Restored/report.pdf"}));
    // A fallback to the folder could still arrive after the file was shown, so events run a little
    // longer before its absence is checked.
    QTest::qWait(100);
    EXPECT_TRUE(windows.calls.filter("openUrl").isEmpty());
    controller().setWindows(nullptr);
    QDBusConnection::disconnectFromBus("desktop");
}

// The Help menu's error report opens the scheduler's form for the logged-in account, without the
// monitor's check for the last login's details.
TEST_F(ShellActions, TheErrorReportOpensForTheLoggedInAccount) {
    fillSession("alice", false);
    controller().flags().userLoggedIn = true;
    QSignalSpy forms(&controller().scheduler(), &NorvaneSchedulerController::errorReportRequested);
    QSignalSpy alerts(&controller().scheduler(), &NorvaneSchedulerController::alertRequested);
    controller().performAction("sendErrorReport:");
    ASSERT_EQ(forms.count(), 1);
    EXPECT_EQ(forms.at(0).at(0).toString(), "Norvane Username:");
    EXPECT_EQ(alerts.count(), 0);
}

} // namespace

#include "ActionsTest.moc"
