/*
 * Checks how a notice map turns into panel content, a desktop notification and a panel on the
 * screen. The tests pass a map either straight to the static conversions contentOf and
 * desktopNoticeOf or to a controller's displayMessage, then read back what the recorder kept and
 * which widgets exist. The controller sends through the recorder's callback, and the id it gets
 * back links a later notice to the one it replaces. The headless test needs a process without an
 * application object, while the panel tests make one that stays until the program ends.
 */
#include "DisplayController.h"
#include "DaemonTestApp.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Records the desktop notifications instead of sending them, answering ids as a server would.
struct NotificationRecorder {
    QList<DesktopNotifications::Notice> sent;
    uint nextId = 7;

    // The callable keeps a pointer to this recorder, so the recorder must outlive the controller
    // that holds it. A notice that replaces nothing (id 0) gets the next new id, first 7 and then
    // 8; a replacing notice keeps its id and uses up no new one.
    DisplayController::Notifier notifier() {
        return [this](const DesktopNotifications::Notice& notice) {
            sent.append(notice);
            return notice.replacesId != 0 ? notice.replacesId : nextId++;
        };
    }
};

// With withScheduledTime false the Subtitle3 key is absent, which is a different input from a
// Subtitle3 that is present but empty.
QVariantMap notice(const QString& title, const QString& usedQuota, bool withScheduledTime = true) {
    QVariantMap notice{{"Title", title},
                       {"Message", "Completed Successfully"},
                       {"Subtitle1", "Account Name       : anna@example.com"},
                       {"Subtitle2", "Quota Information : 512 MB Out Of 2 GB"},
                       {"UsedQuota", usedQuota}};
    if (withScheduledTime)
        notice.insert("Subtitle3", "Scheduled Time     : Mar 10, 2026 09:45:00 AM");
    return notice;
}

// Goes through the application's own widget list rather than asking the controller, so a second
// panel that the controller no longer points to would still be found.
QList<NoticePanel*> visiblePanels() {
    QList<NoticePanel*> panels;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<NoticePanel*>(widget); panel && panel->isVisible())
            panels.append(panel);
    return panels;
}

// A missing label yields a text that names it, so the comparison fails readably instead of
// crashing on a null pointer.
QString labelText(const QWidget* panel, const char* name) {
    const auto* label = panel->findChild<QLabel*>(name);
    return label ? label->text() : QString("<no label %1>").arg(name);
}

} // namespace

// Stands in for the user's file manager: the folder the panel asks to open arrives here.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by its name, "open", so it has to remain a slot that takes a single QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

struct QuotaTextCase {
    const char* text;
    int percent;
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const QuotaTextCase& c, std::ostream* os) {
    *os << '[' << c.text << ']';
}

class DisplayControllerQuotaTest : public testing::TestWithParam<QuotaTextCase> {};

TEST_P(DisplayControllerQuotaTest, TheBarShowsTheWholeNumberTheQuotaTextStartsWith) {
    EXPECT_EQ(DisplayController::contentOf({{"UsedQuota", GetParam().text}}).usedQuota, GetParam().percent);
}

// A fraction is dropped (25.7 gives 25), numbers are held within 0 to 100 (130 gives 100, -3 gives
// 0), and text without a leading number counts as 0.
INSTANTIATE_TEST_SUITE_P(Texts, DisplayControllerQuotaTest,
                         testing::Values(QuotaTextCase{" 25", 25}, QuotaTextCase{"25.7", 25},
                                         QuotaTextCase{" 100", 100}, QuotaTextCase{" 130", 100},
                                         QuotaTextCase{" -3", 0}, QuotaTextCase{"", 0},
                                         QuotaTextCase{"full", 0}));

TEST(DisplayControllerContentTest, TheDesktopNotificationCarriesTheTitleAndEveryLineThatHasText) {
    TempRoot root;
    const NoticePanel::Content content =
        DisplayController::contentOf(notice("Your Backup job.", " 25", false));
    EXPECT_EQ(content.subtitles.size(), 2);
    const DesktopNotifications::Notice sent = DisplayController::desktopNoticeOf(content, 9);
    EXPECT_EQ(sent.summary, "Your Backup job.");
    EXPECT_EQ(sent.body, "Completed Successfully\nAccount Name       : anna@example.com\n"
                         "Quota Information : 512 MB Out Of 2 GB");
    EXPECT_EQ(sent.replacesId, 9u);
    EXPECT_EQ(sent.appName, TSLocalizedString("ApplicationName"));

    // Here the key exists with empty text. It must add no line to the body, which a trailing
    // newline would reveal.
    QVariantMap emptyTime = notice("Title", " 0");
    emptyTime["Subtitle3"] = "";
    EXPECT_FALSE(
        DisplayController::desktopNoticeOf(DisplayController::contentOf(emptyTime), 0).body.endsWith('\n'));
}

TEST(DisplayControllerHeadlessTest, WithoutAScreenOnlyTheDesktopNotificationIsSentAndReplaced) {
    // daemonTestApp never destroys its object, so a panel test that ran earlier in the same
    // process makes this one skip.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "needs a process without an application object (CTest runs each case alone)";
    TempRoot root;
    NotificationRecorder recorder;
    DisplayController display(recorder.notifier());
    display.displayMessage(notice("First", " 25"));
    display.displayMessage(notice("Second", " 30"));
    EXPECT_EQ(display.panel(), nullptr);
    ASSERT_EQ(recorder.sent.size(), 2);
    // Nothing was sent before the first notice, so it replaces id 0. The recorder answered it with
    // 7, which the second notice must pass back.
    EXPECT_EQ(recorder.sent[0].replacesId, 0u);
    EXPECT_EQ(recorder.sent[1].replacesId, 7u);
    EXPECT_EQ(recorder.sent[1].summary, "Second");
}

class DisplayControllerPanelTest : public testing::Test {
protected:
    // Members are built before this body runs, so display can exist before the application does.
    // Constructing a controller must therefore not need one, as the headless test also requires.
    DisplayControllerPanelTest() { daemonTestApp(); }

    TempRoot root;
    NotificationRecorder recorder;
    // Declared after recorder, so it is built later and destroyed earlier than the object its
    // callback points to.
    DisplayController display{recorder.notifier()};
};

TEST_F(DisplayControllerPanelTest, OnePanelAtTheTopRightShowsTheNoticeAndTheNextReplacesIt) {
    display.displayMessage(notice("Your Backup job will start in next 45 minute(s).", " 25"));
    // A QPointer becomes null when its object is deleted, which is how the test later sees that
    // the first panel is gone.
    QPointer<NoticePanel> first = display.panel();
    ASSERT_EQ(visiblePanels(), QList<NoticePanel*>{first.data()});

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The left edge lies 448 in from the right, which is the width of 428 plus a gap of 20, and
    // the top lies 40 down. On an area 1920 wide that starts at 0,0, the panel is at 1472,40.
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
    EXPECT_EQ(display.closeTimer().interval(), 120 * 1000);

    display.displayMessage(
        notice("Backup job will start in next 3 hour(s) for the account 'ben'.", " 60", false));
    // No event loop runs here, so objects released with deleteLater go only when their events are
    // sent by hand. Without this line, first could still point to the old panel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(visiblePanels(), QList<NoticePanel*>{display.panel()});
    EXPECT_EQ(labelText(display.panel(), "title"),
              "Backup job will start in next 3 hour(s) for the account 'ben'.");
    // A notice without the third subtitle gets no label for it at all, not an empty one.
    EXPECT_EQ(display.panel()->findChild<QLabel*>("subtitle3"), nullptr);
    EXPECT_EQ(display.panel()->findChild<QProgressBar*>("usedQuota")->value(), 60);

    ASSERT_EQ(recorder.sent.size(), 2);
    EXPECT_EQ(recorder.sent[1].replacesId, 7u);
}

TEST_F(DisplayControllerPanelTest, TheRenderedPanelFillsTheQuotaBarToTheShareUsed) {
    display.displayMessage(notice("Your Backup job will start in next 45 minute(s).", " 25"));
    NoticePanel* panel = display.panel();
    ASSERT_NE(panel, nullptr);
    const QImage image = panel->grab().toImage();
    image.save(QCoreApplication::applicationDirPath() + "/notice-panel.png");
    // The image is measured in device pixels, so it is divided by the ratio first: at ratio 2, 856
    // x 528 becomes 428 x 264.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(428, 264));

    const QProgressBar* bar = panel->findChild<QProgressBar*>("usedQuota");
    const QRect area(bar->mapTo(panel, QPoint(0, 0)), bar->size());
    const qreal scale = image.devicePixelRatio();
    // Takes a point at the given share of the bar's width, halfway down, and scales it to device
    // pixels. For a bar at x 20 that is 200 wide, share 0.1 at ratio 2 reads column 80.
    const auto pixelAt = [&](double share) {
        return image.pixelColor(QPoint(int((area.x() + area.width() * share) * scale),
                                       int((area.y() + area.height() / 2) * scale)));
    };
    // A quarter filled: the bar's colour at a tenth of its width differs from that at nine tenths.
    EXPECT_NE(pixelAt(0.1), pixelAt(0.9));
}

TEST_F(DisplayControllerPanelTest, TheButtonsAskForAnUpgradeOpenTheLogsAndClose) {
    UrlRecorder files;
    // The handler applies to the whole process and refers to a local object, so it is unset at the
    // end of the test while files still exists.
    QDesktopServices::setUrlHandler("file", &files, "open");
    int upgrades = 0;
    QObject::connect(&display, &DisplayController::upgradeAccount, [&upgrades] { ++upgrades; });
    display.displayMessage(notice("Title", " 25"));
    NoticePanel* panel = display.panel();
    ASSERT_NE(panel, nullptr);

    panel->findChild<QPushButton*>("upgrade")->click();
    EXPECT_EQ(upgrades, 1);
    panel->findChild<QPushButton*>("viewLogs")->click();
    EXPECT_EQ(files.opened, QList<QUrl>{QUrl::fromLocalFile(TSLocalizedString("SessionLogsFolderPath"))});
    panel->findChild<QPushButton*>("close")->click();
    EXPECT_EQ(display.panel(), nullptr);
    // Closing by hand must also stop the timer, or it would fire later for a panel that is already
    // gone.
    EXPECT_FALSE(display.closeTimer().isActive());
    EXPECT_TRUE(visiblePanels().isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

#include "DisplayControllerTest.moc"
