/*
 * Checks what the main controller does for menu commands and sheet answers. Each test fills the
 * session or settings it needs, sends an action by its selector name or calls the controller
 * directly, and then looks at the effect. Window work is read from the list of calls kept by a
 * RecordingWindows object, sharing from the trace file, and the error report from the scheduler's
 * signals, so no real window or browser is needed.
 */
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "HostPaths.h"
#include "LoginController.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

using ShellActions = ShellWorld;

// Returns the whole trace so far; a caller that wants only new lines has to remember the earlier
// length.
QString trace() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
}

TEST_F(ShellActions, TheWebSiteAndTheHelpOpenInTheBrowser) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    controller().performAction("showWebsite:");
    controller().performAction("launchHelp:");
    controller().performAction("launchVersionHistoryHelp:");
    controller().performAction("launchBandwidthHelp:");
    controller().performAction("launchProxyHelp:");
    const QString book =
        QUrl::fromLocalFile(HostPaths::resourcesFolder() + "/NorvaneHelp/index.html").toString();
    // The calls are compared in order. The help topics share one local page and differ only in the
    // fragment after it, with none for the general help.
    EXPECT_EQ(windows.calls.filter("openUrl"),
              (QStringList{"openUrl https://www.norvane.example", "openUrl " + book,
                           "openUrl " + book + "#versions", "openUrl " + book + "#bandwidth",
                           "openUrl " + book + "#proxy"}));
    // The recorder is local to the test, so the controller must let go of it before it goes out of
    // scope.
    controller().setWindows(nullptr);
}

// The About window and the login window's title show the version the program set at start, under
// the brand's name.
TEST_F(ShellActions, TheAboutWindowAndTheLoginTitleShowTheVersion) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    // The application version is shared by the whole process, so it is remembered here and put
    // back for the tests that follow.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("7.3.1");
    controller().performAction("orderFrontStandardAboutPanel:");
    controller().loginControllerObject().displayLoginWindow();
    // The title is copied while the test's version is still set, since the check comes after the
    // version has been put back.
    const QString title = controller().loginControllerObject().state().title;
    QCoreApplication::setApplicationVersion(before);
    EXPECT_EQ(windows.calls.filter("showAboutWindow"),
              QStringList{"showAboutWindow About Norvane: Norvane\nVersion 7.3.1"});
    EXPECT_EQ(title, "Norvane v7.3.1");
    controller().setWindows(nullptr);
}

TEST_F(ShellActions, TheProgressWindowGoesWhereTheUserLeftIt) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    // No position has been stored yet at this point, so the window goes to the centre.
    controller().setProgressWindowPosition("Restore");
    const UserDefaults defaults(UserDefaults::path());
    // The frame is stored under the backup window's key, and the next call reads it back as origin
    // (40, 50) and size 480 by 160.
    ASSERT_TRUE(defaults.setFrame(QRect(40, 50, 480, 160), UserDefaults::kBackupWindowPosition));
    controller().setProgressWindowPosition("Backup");
    EXPECT_EQ(windows.calls.filter("showProgressWindow"),
              (QStringList{"showProgressWindow Restore: Norvane progress at the centre",
                           "showProgressWindow Backup: Norvane progress at {{40, 50}, {480, 160}}"}));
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
    // An Orka account with a private key is stopped by a sheet even with a file selected, while
    // the default key lets the share through. An empty selection is stopped by a different sheet.
    const QList<Case> cases = {
        {"Orka with a private key", true, false, {"/Docs"}, "beginSheet Private Key", false},
        {"Orka with the default key", true, true, {"/Docs"}, "", true},
        {"classic, nothing selected", false, true, {}, "beginSheet Nothing To Share", false},
    };
    for (const Case& test : cases) {
        RecordingWindows windows;
        controller().setWindows(&windows);
        fillSession("alice", test.orka);
        // The key flag is set after the session is filled, so the case's own value is the one that
        // stands.
        controller().session().isDefaultKeySet = test.defaultKey;
        const QString before = trace();
        controller().onShare(test.selected);
        // Asking for entry 0 with value() gives a default string when no sheet began, so the
        // successful case needs no separate check of the list's size.
        EXPECT_EQ(windows.calls.filter("beginSheet").value(0), test.sheet) << test.name;
        // Only the text added since the case began is searched, because an earlier case may
        // already have traced a share.
        EXPECT_EQ(trace().mid(before.size()).contains("shareFiles"), test.shared) << test.name;
        controller().setWindows(nullptr);
    }
}

// The sheet's default button opens the folder the files went to; its other button opens nothing.
TEST_F(ShellActions, TheRestoredSheetsButtonOpensTheRestoredFolder) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    controller().setRestoreFilePath("/home/alice/Restored here");
    // Each answer is preceded by the start of its sheet, so the sheet is begun again before the
    // second answer.
    controller().sheets().sheetBegan("Restore");
    // Code 0 stands for the other button and must open nothing; code 1 below is the default button
    // and opens the folder set above.
    controller().sheetDidEnd(0, "Restore");
    EXPECT_TRUE(windows.calls.filter("openUrl").isEmpty());
    controller().sheets().sheetBegan("Restore");
    controller().sheetDidEnd(1, "Restore");
    // The space in the folder name appears unescaped in the recorded address.
    EXPECT_EQ(windows.calls.filter("openUrl"), (QStringList{"openUrl file:///home/alice/Restored here"}));
    controller().setWindows(nullptr);
}

// The Help menu's error report opens the scheduler's form for the logged-in account, without the
// monitor's check for the last login's details.
TEST_F(ShellActions, TheErrorReportOpensForTheLoggedInAccount) {
    fillSession("alice", false);
    controller().flags().userLoggedIn = true;
    // Both spies are attached before the action, since a signal sent earlier would not be counted.
    QSignalSpy forms(&controller().scheduler(), &NorvaneSchedulerController::errorReportRequested);
    QSignalSpy alerts(&controller().scheduler(), &NorvaneSchedulerController::alertRequested);
    controller().performAction("sendErrorReport:");
    ASSERT_EQ(forms.count(), 1);
    EXPECT_EQ(forms.at(0).at(0).toString(), "Norvane Username:");
    // No alert may be raised, which shows that this route does not depend on stored details of the
    // last login.
    EXPECT_EQ(alerts.count(), 0);
}

} // namespace
