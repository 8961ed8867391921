// The main window's own controls taken as a user takes them, in the application as its start joins
// it: the quota's Recalculate button, the Upgrade button and link, the multiple-computer area's
// toolbar item, Help, and the first login's notice. What they show is saved under the build folder.

#include "ProgramShell.h"

#include "CollapsibleArea.h"
#include "FirstLoginNotice.h"
#include "HostPaths.h"
#include "LoginWindow.h"
#include "PreferencesWindow.h"
#include "QuotaView.h"
#include "ScheduleEditSheet.h"
#include "SchedulerWindow.h"
#include "Shots.h"
#include "ToolBarSet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Stands for the browser: the pages the application opens arrive here.
class OpenedPages : public QObject {
    Q_OBJECT
public:
    explicit OpenedPages(const QStringList& schemes) : mSchemes(schemes) {
        for (const QString& scheme : mSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedPages() override {
        for (const QString& scheme : mSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    const QStringList mSchemes;
};

QMessageBox* shownSheet(const QString& context) {
    QMessageBox* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "Sheet " + context && top->isVisible())
                    found = qobject_cast<QMessageBox*>(top);
            return found != nullptr;
        },
        20000);
    return found;
}

// The notice of the first login comes with every fresh account; it is answered first.
void closeFirstLoginNotice() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<FirstLoginNotice*>(top); notice && notice->isVisible())
            notice->findChild<QPushButton*>("automaticMessageClose:")->click();
}

// The platform's recalculation: the button goes off and its spinner turns until the tool has
// answered; then both come back as they were.
TEST(MainWindowControls, RecalculateTurnsItsSpinnerUntilThePlatformAnswers) {
    ProgramShell shell("norvane", true);
    closeFirstLoginNotice();
    QuotaView* quota = shell.main().quotaView();
    QPushButton* button = quota->recalculateButton();
    auto* spinner = quota->findChild<QProgressBar*>("RecalculateSpinner");
    ASSERT_NE(spinner, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_FALSE(spinner->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(button->isEnabled());
    Shots::grab(shell.main(), "app-main-recalculating");
    // A second click while it runs starts nothing.
    shell.controller->performAction("recalculateQuota:");

    EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 60000));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(shell.unhandledActions().isEmpty()) << shell.unhandledActions().join(' ').toStdString();
}

// A classic account asks the service: the label says so and a sheet tells the user it may take
// a while.
TEST(MainWindowControls, RecalculateOfAClassicAccountSaysItIsUnderWay) {
    ProgramShell shell("norvane", false);
    closeFirstLoginNotice();
    shell.controller->session().gQuotaServerName = "127.0.0.1:9";
    QTest::mouseClick(shell.main().quotaView()->recalculateButton(), Qt::LeftButton);
    QMessageBox* sheet = shownSheet("Recalculation Started");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->text().startsWith("Recalculating quota may take some time"));
    EXPECT_EQ(shell.main().quotaView()->findChild<QLabel*>("QuotaLabel")->text(),
              "Recalculating in progress…");
    Shots::grab(*sheet, "app-recalculation-sheet");
}

// The account's upgrade page names the user.
TEST(MainWindowControls, UpgradeOpensTheAccountsPage) {
    OpenedPages browser({"http", "https"});
    ProgramShell shell("norvane", false);
    closeFirstLoginNotice();
    QTest::mouseClick(shell.main().upgradeButton(), Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened.first().toString().contains("alice"))
        << browser.opened.first().toString().toStdString();
}

// The login window's link without a user name tells what to type instead, and opens nothing.
TEST(MainWindowControls, UpgradeFromTheLoginWindowAsksForTheName) {
    OpenedPages browser({"http", "https"});
    ProgramShell shell("norvane");
    LoginWindow* login = shell.windows->loginWindow();
    ASSERT_TRUE(login->isVisible());
    login->findChild<QLineEdit*>("mUserName")->clear();
    QTest::mouseClick(login->findChild<QPushButton*>("mUpgradeAccountButton"), Qt::LeftButton);
    QMessageBox* alert = shownSheet("Upgrade Account");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->parentWidget(), login);
    EXPECT_TRUE(alert->text().contains("user name")) << alert->text().toStdString();
    EXPECT_TRUE(browser.opened.isEmpty());
    Shots::grab(*alert, "app-login-upgrade-without-name");
    alert->defaultButton()->click();

    login->findChild<QLineEdit*>("mUserName")->setText("bob");
    QTest::mouseClick(login->findChild<QPushButton*>("mUpgradeAccountButton"), Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened.first().toString().contains("bob"));
}

// The toolbar's item and the area's own disclosure both fold the multiple-computer area, and the
// window keeps to what the controller holds.
TEST(MainWindowControls, TheMultipleComputersItemFoldsItsArea) {
    ProgramShell shell("norvane", false);
    closeFirstLoginNotice();
    CollapsibleArea* area = shell.main().multipleComputersArea();
    auto* item = shell.main().toolBarSet()->findChild<QToolButton*>("toggleMultipleMacDetails:");
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(area->isCollapsed());
    QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_TRUE(area->isCollapsed());
    EXPECT_TRUE(shell.controller->mainWindowState().multipleComputerDetailsHidden);
    Shots::grab(shell.main(), "app-main-multiple-computers-folded");
    QTest::mouseClick(area->disclosureButton(), Qt::LeftButton);
    EXPECT_FALSE(area->isCollapsed());
    EXPECT_FALSE(shell.controller->mainWindowState().multipleComputerDetailsHidden);
    QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_TRUE(area->isCollapsed());
}

// Help opens the brand's page that the install carries.
TEST(MainWindowControls, HelpOpensTheInstalledPage) {
    OpenedPages browser({"file"});
    ProgramShell shell("tessary", false);
    closeFirstLoginNotice();
    QAction* help = shell.main().menuBar()->findChild<QAction*>("launchHelp:");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isEnabled());
    help->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(),
              QUrl::fromLocalFile(HostPaths::resourcesFolder() + "/TessaryHelp/index.html"));
}

struct NoticeChoice {
    const char* button;
    bool sheet;
};

// Each choice in a program of its own, since each needs a first login.
class FirstLoginNoticeChoice : public testing::TestWithParam<NoticeChoice> {};

// The first login builds the default set and says so; the notice's schedule choice opens the
// schedule's edit sheet over the main window, and its other choices only close it.
TEST_P(FirstLoginNoticeChoice, OpensTheScheduleSheetOnlyForTheSchedule) {
    const NoticeChoice& c = GetParam();
    ProgramShell shell("norvane", false);
    QPointer<FirstLoginNotice> notice = shell.main().findChild<FirstLoginNotice*>();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->findChild<QLabel*>("FirstLoginText")->text().contains("Default Backup set"));
    if (c.sheet)
        Shots::grab(*notice, "app-first-login-notice");
    QTest::mouseClick(notice->findChild<QPushButton*>(c.button), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice || !notice->isVisible(); }, 5000));
    auto* sheet = shell.main().findChild<ScheduleEditSheet*>();
    EXPECT_EQ(sheet && sheet->isVisible(), c.sheet);
    if (c.sheet && sheet)
        Shots::grab(*sheet, "app-first-login-schedule-sheet");
    EXPECT_TRUE(shell.unhandledActions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Choices, FirstLoginNoticeChoice,
                         testing::Values(NoticeChoice{"automaticScheduleEdit:", true},
                                         NoticeChoice{"automaticBackupEdit:", false},
                                         NoticeChoice{"automaticMessageClose:", false}),
                         [](const testing::TestParamInfo<NoticeChoice>& info) {
                             return QString(info.param.button).remove(':').toStdString();
                         });

// The scheduler's window belongs to the session: Disconnect closes it with the main window.
TEST(MainWindowControls, DisconnectClosesTheSchedulersWindow) {
    ProgramShell shell("norvane", false);
    closeFirstLoginNotice();
    QTest::mouseClick(shell.main().toolBarSet()->findChild<QToolButton*>("onSchedulerButtonClick:"),
                      Qt::LeftButton);
    SchedulerWindow* scheduler = shell.connections->schedulerWindow();
    ASSERT_NE(scheduler, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler->isVisible(); }, 5000));
    QAction* disconnect = shell.main().menuBar()->findChild<QAction*>("onDisconnect:");
    ASSERT_NE(disconnect, nullptr);
    ASSERT_TRUE(disconnect->isEnabled());
    disconnect->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.windows->loginWindow()->isVisible(); }, 20000));
    EXPECT_FALSE(scheduler->isVisible());
    EXPECT_FALSE(shell.main().isVisible());
}

// A running backup reads the preferences it started with: the toolbar's Preferences opens nothing
// until it ends.
TEST(MainWindowControls, PreferencesWaitForTheRunningBackup) {
    ProgramShell shell("norvane", false);
    closeFirstLoginNotice();
    auto* preferences = shell.main().toolBarSet()->findChild<QToolButton*>("showPreferencesWindow:");
    ASSERT_NE(preferences, nullptr);
    // As a backup's start marks it.
    shell.controller->flags().backupRunning = true;
    QTest::mouseClick(preferences, Qt::LeftButton);
    EXPECT_EQ(shell.windows->preferencesWindow(), nullptr);
    shell.controller->flags().backupRunning = false;
    QTest::mouseClick(preferences, Qt::LeftButton);
    ASSERT_NE(shell.windows->preferencesWindow(), nullptr);
    EXPECT_TRUE(shell.windows->preferencesWindow()->isVisible());
}

} // namespace

#include "MainWindowControlsTest.moc"
