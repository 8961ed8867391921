// The notice panel on screen: where it goes, how one notice replaces the last, what it draws and
// what its buttons reach.
#include "NoticePanelDisplay.h"
#include "DesktopWindows.h"
#include "DisplayController.h"
#include "NorvaneDaemonController.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "WindowsTestApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Shows notices in a NoticePanel offscreen and checks its place, labels, quota bar and buttons.
// The helpers build a notice with two or three subtitles, find the visible panels and read labels
// by object name. Most checks go through a NoticePanelDisplay held by the fixture; the last test
// builds a controller and its DesktopWindows to follow the upgrade click to an address. Addresses
// are caught by process-wide URL handlers, so each test that sets one removes it at its end.
NoticeContent notice(const QString& title, int usedQuota, bool withScheduledTime = true) {
    NoticeContent content{title,
                          "Completed Successfully",
                          {"Account Name       : anna@example.com", "Quota Information : 512 MB Out Of 2 GB"},
                          usedQuota};
    if (withScheduledTime)
        content.subtitles.append("Scheduled Time     : Mar 10, 2026 09:45:00 AM");
    return content;
}

// Looks through the application's top-level widgets, so a panel the display had dropped but left
// visible would still be found.
QList<NoticePanel*> visiblePanels() {
    QList<NoticePanel*> panels;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<NoticePanel*>(widget); panel && panel->isVisible())
            panels.append(panel);
    return panels;
}

// For a missing label it returns a text such as "<no label title>", so the comparison fails with
// the label's name instead of crashing on null.
QString labelText(const QWidget* panel, const char* name) {
    const auto* label = panel->findChild<QLabel*>(name);
    return label ? label->text() : QString("<no label %1>").arg(name);
}

} // namespace

// Stands in for the user's file manager and browser: the addresses the panel asks to open arrive
// here.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Invoked by name through Qt's meta-object system, so the slot's name must match the "open"
    // passed to setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

class NoticePanelDisplayTest : public testing::Test {
protected:
    NoticePanelDisplayTest() { windowsTestApp(); }

    TempRoot root;
    NoticePanelDisplay display;
};

TEST_F(NoticePanelDisplayTest, OnePanelAtTheTopRightShowsTheNoticeAndTheNextReplacesIt) {
    display.showNotice(notice("Your Backup job will start in next 45 minute(s).", 25));
    QPointer<NoticePanel> first = display.panel();
    ASSERT_EQ(visiblePanels(), QList<NoticePanel*>{first.data()});

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The panel is 428 wide and starts 448 from the right edge, leaving a gap of 20; its top is
    // 304 - 264 = 40 below the area's top. On an area of 1920 by 1040 at the origin that gives x
    // 1472 and y 40.
    EXPECT_EQ(first->frameGeometry(),
              QRect(available.x() + available.width() - 448, available.y() + 304 - 264, 428, 264));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(labelText(first, "title"), "Your Backup job will start in next 45 minute(s).");
    EXPECT_EQ(labelText(first, "message"), "Completed Successfully");
    EXPECT_EQ(labelText(first, "subtitle1"), "Account Name       : anna@example.com");
    EXPECT_EQ(labelText(first, "subtitle2"), "Quota Information : 512 MB Out Of 2 GB");
    EXPECT_EQ(labelText(first, "subtitle3"), "Scheduled Time     : Mar 10, 2026 09:45:00 AM");
    EXPECT_EQ(first->findChild<QProgressBar*>("usedQuota")->value(), 25);
    EXPECT_TRUE(display.closeTimer().isActive());
    EXPECT_EQ(display.closeTimer().interval(), DisplayController::closeAfterMs);

    // Passes false to leave out the scheduled time, so this notice has two subtitles where the
    // first had three.
    display.showNotice(notice("Backup job will start in next 3 hour(s) for the account 'ben'.", 60, false));
    // Delivers pending deleteLater requests at once; otherwise the old panel could still exist
    // when the pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(visiblePanels(), QList<NoticePanel*>{display.panel()});
    EXPECT_EQ(labelText(display.panel(), "title"),
              "Backup job will start in next 3 hour(s) for the account 'ben'.");
    // With two subtitles the third label is not made at all, rather than made and left empty.
    EXPECT_EQ(display.panel()->findChild<QLabel*>("subtitle3"), nullptr);
    EXPECT_EQ(display.panel()->findChild<QProgressBar*>("usedQuota")->value(), 60);
}

TEST_F(NoticePanelDisplayTest, TheRenderedPanelFillsTheQuotaBarToTheShareUsed) {
    display.showNotice(notice("Your Backup job will start in next 45 minute(s).", 25));
    NoticePanel* panel = display.panel();
    ASSERT_NE(panel, nullptr);
    const QImage image = panel->grab().toImage();
    image.save(QCoreApplication::applicationDirPath() + "/notice-panel.png");
    // Dividing by the pixel ratio gives the size in points, so the check holds on a scaled display
    // too.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(428, 264));

    const QProgressBar* bar = panel->findChild<QProgressBar*>("usedQuota");
    // The bar's corner is mapped into the panel's coordinates, as the image covers the whole
    // panel.
    const QRect area(bar->mapTo(panel, QPoint(0, 0)), bar->size());
    const qreal scale = image.devicePixelRatio();
    // Reads the bar's middle row at a share of its width, then scales points to device pixels. For
    // a bar at x 20 and 200 wide, a share of 0.25 is point 70, or pixel 140 at a ratio of 2.
    const auto pixelAt = [&](double share) {
        return image.pixelColor(QPoint(int((area.x() + area.width() * share) * scale),
                                       int((area.y() + area.height() / 2) * scale)));
    };
    // A quarter filled: the bar's colour at a tenth of its width differs from that at nine tenths.
    EXPECT_NE(pixelAt(0.1), pixelAt(0.9));
}

TEST_F(NoticePanelDisplayTest, TheButtonsAskForAnUpgradeOpenTheLogsAndClose) {
    UrlRecorder files;
    // File addresses opened through QDesktopServices now reach the recorder, so no file manager
    // starts during the test.
    QDesktopServices::setUrlHandler("file", &files, "open");
    int upgrades = 0;
    QObject::connect(&display, &NoticePanelDisplay::upgradeAccount, [&upgrades] { ++upgrades; });
    display.showNotice(notice("Title", 25));
    NoticePanel* panel = display.panel();
    ASSERT_NE(panel, nullptr);

    // The button is present here with an ordinary "Completed Successfully" message and a quarter
    // of the quota used.
    panel->findChild<QPushButton*>("upgrade")->click();
    EXPECT_EQ(upgrades, 1);
    panel->findChild<QPushButton*>("viewLogs")->click();
    // Comparing the full list shows that one click opened exactly one address, that of the logs
    // folder.
    EXPECT_EQ(files.opened, QList<QUrl>{QUrl::fromLocalFile(TSLocalizedString("SessionLogsFolderPath"))});
    // Comes last because closing makes the display forget the panel, and the pointer is not used
    // again.
    panel->findChild<QPushButton*>("close")->click();
    EXPECT_EQ(display.panel(), nullptr);
    EXPECT_FALSE(display.closeTimer().isActive());
    EXPECT_TRUE(visiblePanels().isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

// The panel the daemon shows is the one whose Upgrade button opens the account's upgrade page.
TEST(DesktopNoticePanel, TheUpgradeButtonOpensTheAccountsUpgradePage) {
    windowsTestApp();
    TempRoot root;
    UrlRecorder browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    NorvaneDaemonController controller;
    controller.gNorvaneUserName = "anna";
    auto windows = std::make_unique<DesktopWindows>(controller);
    // The reference is taken before the move. Moving a unique_ptr hands over ownership without
    // moving the object, so it stays valid while the controller keeps the windows.
    DesktopWindows& desktop = *windows;
    controller.setWindows(std::move(windows));

    desktop.noticePanel()->showNotice(notice("Title", 25));
    desktop.noticePanelDisplay()->panel()->findChild<QPushButton*>("upgrade")->click();
    // Stops the test if nothing was opened, since the next line reads the first entry.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue("username"), "anna");
    QDesktopServices::unsetUrlHandler("https");
}

#include "NoticePanelDisplayTest.moc"
