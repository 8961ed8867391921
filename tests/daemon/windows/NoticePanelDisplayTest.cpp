// The notice panel on screen: where it goes, how one notice replaces the last, what it draws and
// what its buttons reach.
#include "NoticePanelDisplay.h"
#include "DesktopWindows.h"
#include "DisplayController.h"
#include "FailureNoticeService.h"
#include "ImageButton.h"
#include "NorvaneDaemonController.h"
#include "NoticeModel.h"
#include "ProgressView.h"
#include "SessionLogList.h"
#include "SessionLogWindow.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "WindowsTestApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Shows notices in a real but offscreen DisplayWindow and checks its place, texts, colours and
// buttons. The helpers build a notice, search the application's widgets for panels and render a
// panel to an image whose pixels are then judged by lightness. The first group of tests drives a
// NoticePanelDisplay directly; the second goes through the DesktopWindows owned by a daemon
// controller, to follow a click to the page or window it opens. Those tests swap in process-wide
// URL handlers, which they must remove again before their recorder is destroyed.
NoticeContent notice(const QString& title, int usedQuota, const QString& message = "Completed Successfully") {
    return {title,
            message,
            {"Account Name       : anna@example.com", "Quota Information : 512 MB Out Of 2 GB",
             "Scheduled Time     : Mar 10, 2026 09:45:00 AM"},
            usedQuota};
}

// Searches the application's top-level widgets instead of asking the display, so a replaced panel
// that was left on screen would appear as an extra entry.
QList<DisplayWindow*> visiblePanels() {
    QList<DisplayWindow*> panels;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<DisplayWindow*>(widget); panel && panel->isVisible())
            panels.append(panel);
    return panels;
}

// Looks the label up by its object name and gives null when there is none, so renaming a label in
// the panel breaks these tests.
QLabel* field(const QWidget* panel, const char* name) {
    return panel->findChild<QLabel*>(name);
}

// The panel drawn at one device pixel per point, saved under the build folder for a person to
// look at.
QImage shot(QWidget& panel, const QString& name) {
    // The results of mkpath and save are ignored: the file is for viewing, while the tests read
    // the returned image.
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString folder = QStringLiteral(NORVANE_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}

// Lightness runs from 0 to 255. Values from 50 to 80 count as neither dark nor light: grey 48 is
// dark, grey 64 is neither, grey 90 is light.
bool isDark(const QColor& color) {
    return color.lightness() < 50;
}

bool isLight(const QColor& color) {
    return color.lightness() > 80;
}

// The bar's pixel at a share of its width, a quarter of its height down (clear of its text).
QColor barPixel(const QImage& image, double share) {
    // The frame comes from the model, not from the drawn widget, so a bar painted elsewhere gives
    // the wrong colour here. With a bar 200 wide, a share of 0.25 reads 50 pixels right of its
    // left edge. The share must stay below 1, as 1.0 lands one column past the bar.
    const QRect bar = NoticeModel::barFrame();
    return image.pixelColor(int(bar.x() + bar.width() * share), bar.y() + bar.height() / 4);
}

} // namespace

// Stands in for the user's browser: the addresses the panel asks to open arrive here.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to be a slot
    // called "open" in a class with Q_OBJECT.
    void open(const QUrl& url) { opened.append(url); }
};

// GoogleTest builds a new fixture for each test, so no panel or timer state carries over from one
// to the next.
class NoticePanelDisplayTest : public testing::Test {
protected:
    NoticePanelDisplayTest() { windowsTestApp(); }

    TempRoot root;
    NoticePanelDisplay display;
};

TEST_F(NoticePanelDisplayTest, OnePanelAtTheTopRightShowsTheNoticeAndTheNextReplacesIt) {
    display.showNotice(notice("Your Backup job will start in next 45 minute(s).", 25));
    // A QPointer turns null when its object is destroyed, which lets the test see the old panel go
    // without reading a dangling pointer.
    QPointer<DisplayWindow> first = display.panel();
    // Comparing the whole list proves both that one panel is visible and that it is the display's
    // own.
    ASSERT_EQ(visiblePanels(), QList<DisplayWindow*>{first.data()});

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The position is taken within the available geometry, which leaves out space reserved by the
    // desktop such as a taskbar.
    EXPECT_EQ(first->frameGeometry(), QRect(DisplayController::panelPosition(available), QSize(428, 264)));
    const Qt::WindowFlags flags = first->windowFlags();
    EXPECT_TRUE(flags.testFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint));
    // With this attribute the panel appears without taking the keyboard focus from the window the
    // user is working in.
    EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(field(first, "title")->text(), "Your Backup job will start in next 45 minute(s).");
    EXPECT_EQ(field(first, "message")->text(), "Completed Successfully");
    EXPECT_EQ(field(first, "subtitle1")->text(), "Account Name       : anna@example.com");
    EXPECT_EQ(field(first, "subtitle2")->text(), "Quota Information : 512 MB Out Of 2 GB");
    EXPECT_EQ(field(first, "subtitle3")->text(), "Scheduled Time     : Mar 10, 2026 09:45:00 AM");
    EXPECT_EQ(field(first, "nextJobHeading")->text(), "Next scheduled job details:");
    EXPECT_EQ(first->progressView()->progressValue(), 25);
    EXPECT_EQ(display.closeTimer().interval(), DisplayController::closeAfterMs);

    // The second notice, a little into the first one's two minutes, starts them again.
    QTest::qWait(1500);
    // By now about 1500 ms of closeAfterMs have gone. Had the second notice left the timer
    // running, the later reading could not exceed this one.
    const int firstRemaining = display.closeTimer().remainingTime();
    display.showNotice(notice("Backup job will start in next 3 hour(s) for the account 'ben'.", 60));
    // An object given to deleteLater is destroyed when its DeferredDelete event is delivered. No
    // event loop runs between the two notices' checks, so the event is sent by hand before the
    // pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(visiblePanels(), QList<DisplayWindow*>{display.panel()});
    EXPECT_EQ(field(display.panel(), "title")->text(),
              "Backup job will start in next 3 hour(s) for the account 'ben'.");
    EXPECT_EQ(display.panel()->progressView()->progressValue(), 60);
    EXPECT_TRUE(display.closeTimer().isActive());
    EXPECT_EQ(display.closeTimer().interval(), DisplayController::closeAfterMs);
    EXPECT_GT(display.closeTimer().remainingTime(), firstRemaining);
}

TEST_F(NoticePanelDisplayTest, ThePanelIsLightTextOnADarkBodyWithTheBarDarkRightOfTheShareUsed) {
    display.showNotice(notice("Your Backup job will start in next 45 minute(s).", 75));
    DisplayWindow* panel = display.panel();
    ASSERT_NE(panel, nullptr);
    const QImage image = shot(*panel, "notice-panel-75");
    // The fixed coordinates below hold at one pixel per point. At a ratio of 2 the image would be
    // 856 by 528 and they would hit other parts of the panel, so the test stops here on a
    // mismatch.
    ASSERT_EQ(image.size(), QSize(428, 264));

    // This point lies 14 rows above the bottom edge, on the bare body. The colour's name is
    // printed if the check fails.
    EXPECT_TRUE(isDark(image.pixelColor(200, 250))) << image.pixelColor(200, 250).name().toStdString();
    // Somewhere in the message's field a pixel of its light grey text.
    bool lightText = false;
    const QRect message = NoticeModel::messageFrame();
    // Glyph shapes depend on the font, so no single pixel can be relied on. The search covers the
    // field's first 120 by 14 pixels, and the flag in both conditions ends both loops at the first
    // light one.
    for (int x = message.left(); x < message.left() + 120 && !lightText; ++x)
        for (int y = message.top(); y < message.top() + 14 && !lightText; ++y)
            lightText = isLight(image.pixelColor(x, y));
    EXPECT_TRUE(lightText);

    const ImageButton* close = panel->findChild<ImageButton*>("close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->geometry(), QRect(6, 6, 24, 24));
    // The centre of the close button: it starts at 6 and is 24 wide, so 6 + 12 = 18 both ways.
    EXPECT_FALSE(isDark(image.pixelColor(18, 18))) << image.pixelColor(18, 18).name().toStdString();
    EXPECT_EQ(panel->findChild<ImageButton*>("viewLogs")->geometry(), NoticeModel::viewLogButtonFrame());

    // With 75 used, the edge lies between the probes at 0.7 and 0.8. The first must be light and
    // the second dark, which pins the edge to within a twentieth of the width on either side.
    EXPECT_TRUE(isLight(barPixel(image, 0.1))) << barPixel(image, 0.1).name().toStdString();
    EXPECT_TRUE(isLight(barPixel(image, 0.7)));
    EXPECT_TRUE(isDark(barPixel(image, 0.8))) << barPixel(image, 0.8).name().toStdString();
    EXPECT_TRUE(isDark(barPixel(image, 0.95)));
}

TEST_F(NoticePanelDisplayTest, AnEmptyBarIsAllDarkAndAFullOneHasNoDarkPart) {
    struct Case {
        int usedQuota;
        bool dark;
    };
    for (const Case c : {Case{0, true}, Case{100, false}}) {
        display.showNotice(notice("Title", c.usedQuota));
        // The quota is part of the file name so that the second picture does not overwrite the
        // first.
        const QImage image = shot(*display.panel(), QString("notice-panel-%1").arg(c.usedQuota));
        for (const double share : {0.05, 0.25, 0.75, 0.95}) {
            const QColor pixel = barPixel(image, share);
            EXPECT_EQ(isDark(pixel), c.dark)
                << c.usedQuota << " at " << share << ": " << pixel.name().toStdString();
            // Checked as well as isDark, because a middling grey is neither: at 100 a bar of
            // lightness 60 would pass the check above and fail here.
            EXPECT_EQ(isLight(pixel), !c.dark) << c.usedQuota << " at " << share;
        }
    }
}

TEST_F(NoticePanelDisplayTest, OnlyAnExceededQuotaAddsTheUpgradeButtonAndCentresTheMessage) {
    // Both notices in this test have a quota of 100, so the message text alone decides whether the
    // button appears.
    display.showNotice(notice("Title", 100, "You have exceeded your quota."));
    DisplayWindow* exceeded = display.panel();
    ASSERT_NE(exceeded->upgradeButton(), nullptr);
    EXPECT_EQ(exceeded->upgradeButton()->geometry(), QRect(172, 106, 85, 20));
    EXPECT_TRUE(exceeded->upgradeButton()->isVisibleTo(exceeded));
    EXPECT_TRUE(field(exceeded, "message")->alignment().testFlag(Qt::AlignHCenter));
    const QImage image = shot(*exceeded, "notice-panel-exceeded");
    // The middle of the button: 172 + 42 = 214 across and 106 + 10 = 116 down.
    EXPECT_FALSE(isDark(image.pixelColor(214, 116))) << image.pixelColor(214, 116).name().toStdString();

    // Contains "you have exceeded" but not the full sentence used above, so a loose match on those
    // words would wrongly add the button.
    display.showNotice(notice("Title", 100, "Completed with you have exceeded"));
    EXPECT_EQ(display.panel()->upgradeButton(), nullptr);
    // Searching the children too rules out a button that was made but is merely not returned by
    // the accessor.
    EXPECT_EQ(display.panel()->findChild<ImageButton*>("upgrade"), nullptr);
    EXPECT_FALSE(field(display.panel(), "message")->alignment().testFlag(Qt::AlignHCenter));
}

TEST_F(NoticePanelDisplayTest, TextsFromOutsideArePlainAndStayInsideTheirFields) {
    const QString markup = "<b>anna</b> &amp; <img src=\"x\">";
    // In turn: far too wide, too many lines, characters outside Latin-1, markup, and empty.
    const QString texts[] = {QString(10000, 'W'), "one\ntwo\nthree\nfour\nfive\nsix", "Kontō — 容量 ✓",
                             markup, ""};
    // Iterating by reference matters: the picture's number, 0 to 4, is the distance of this
    // element's address from the start of the array.
    for (const QString& text : texts) {
        display.showNotice({text, text, {text, text, text}, 50});
        DisplayWindow* panel = display.panel();
        for (const char* name : {"title", "message", "subtitle1", "subtitle2", "subtitle3"}) {
            QLabel* label = field(panel, name);
            ASSERT_NE(label, nullptr) << name;
            // text() returns the markup string whatever the format, so this is the check that
            // shows tags are drawn as characters and not interpreted.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
            // The label keeps the whole string, even the 10000 letters; what does not fit is not
            // cut from the text itself.
            EXPECT_EQ(label->text(), text) << name;
        }
        EXPECT_EQ(field(panel, "title")->geometry(), NoticeModel::titleFrame());
        EXPECT_EQ(field(panel, "message")->geometry(), NoticeModel::messageFrame());
        EXPECT_EQ(panel->size(), QSize(428, 264));
        // The texts cover neither the bar nor the buttons.
        const QImage image = shot(*panel, QString("notice-panel-text-%1").arg(&text - texts));
        // Half the quota is used, so the bar is dark at 0.95 unless light text has spilled over
        // it.
        EXPECT_TRUE(isDark(barPixel(image, 0.95)));
    }
}

TEST_F(NoticePanelDisplayTest, TheCloseButtonClosesThePanelAndStopsTheTimer) {
    int upgrades = 0;
    int logRequests = 0;
    QObject::connect(&display, &NoticePanelDisplay::upgradeAccount, [&upgrades] { ++upgrades; });
    QObject::connect(&display, &NoticePanelDisplay::viewLogsRequested, [&logRequests] { ++logRequests; });
    // The exceeded message is needed here, as without it there is no upgrade button to click.
    display.showNotice(notice("Title", 25, "You have exceeded your quota."));
    DisplayWindow* panel = display.panel();
    ASSERT_NE(panel, nullptr);
    panel->upgradeButton()->click();
    EXPECT_EQ(upgrades, 1);
    panel->findChild<ImageButton*>("viewLogs")->click();
    EXPECT_EQ(logRequests, 1);
    // Clicked last, because the two clicks before it leave the panel open and the pointer is not
    // used after this one.
    panel->findChild<ImageButton*>("close")->click();
    EXPECT_EQ(display.panel(), nullptr);
    EXPECT_FALSE(display.closeTimer().isActive());
    EXPECT_TRUE(visiblePanels().isEmpty());
}

class DesktopNoticePanel : public testing::Test {
protected:
    void SetUp() override {
        windowsTestApp();
        controller.gNorvaneUserName = "anna";
        // The plain pointer is taken before ownership moves to the controller, since the
        // unique_ptr is null afterwards. It stays usable as long as the controller keeps these
        // windows.
        auto owned = std::make_unique<DesktopWindows>(controller);
        windows = owned.get();
        controller.setWindows(std::move(owned));
    }

    TempRoot root;
    NorvaneDaemonController controller;
    DesktopWindows* windows = nullptr;
};

// The panel the daemon shows is the one whose Upgrade button opens the account's upgrade page.
TEST_F(DesktopNoticePanel, TheUpgradeButtonOpensTheAccountsUpgradePage) {
    UrlRecorder browser;
    // Qt now hands https addresses opened through QDesktopServices to the recorder, so no browser
    // starts.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    windows->noticePanel()->showNotice(notice("Title", 25, "You have exceeded your quota."));
    windows->noticePanelDisplay()->panel()->upgradeButton()->click();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue("username"), "anna");
    // The handler is set for the whole process, so it is removed before the local recorder goes
    // out of scope.
    QDesktopServices::unsetUrlHandler("https");
}

// The panel's View Log and the failure notice's view-log link both show the one list of the
// daemon's session logs, not a file manager.
TEST_F(DesktopNoticePanel, ViewLogShowsTheListOfTheSessionLogs) {
    const QString folder = controller.pathForApplicationFile(NorvaneDaemonController::kSessionLogsFolderPath);
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty file is enough for a row: the list's first cell shows "Backup", the part of the
    // name before the date.
    QFile log(folder + "/Backup 12-09-2026-08-07-20");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    // Would catch a folder or log being opened through a file address; it must still be empty at
    // the end.
    UrlRecorder files;
    QDesktopServices::setUrlHandler("file", &files, "open");

    windows->noticePanel()->showNotice(notice("Title", 25));
    windows->noticePanelDisplay()->panel()->findChild<ImageButton*>("viewLogs")->click();
    SessionLogWindow* list = windows->sessionLogWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->sessionLogList()->rowCount(), 1);
    EXPECT_EQ(list->sessionLogList()->data(list->sessionLogList()->index(0, 0)).toString(), "Backup");

    // Hides the window first, so that finding it visible below proves the failure notice's link
    // showed it again.
    list->close();
    controller.failureNotices().viewLogFromFailurMessage();
    // The same pointer as before: the second route reuses the existing window instead of making
    // another.
    EXPECT_EQ(windows->sessionLogWindow(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(files.opened.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

// Without a display the daemon makes no panel; its notices go to the trace instead.
TEST(DesktopWindowsWithoutDisplay, MakeNoNoticePanel) {
    windowsTestApp();
    TempRoot root;
    NorvaneDaemonController controller;
    DesktopWindows windows(controller, DesktopWindows::Display::Missing);
    // Code that asks for the panel has to allow for null when the display is missing.
    EXPECT_EQ(windows.noticePanel(), nullptr);
}

#include "NoticePanelDisplayTest.moc"
