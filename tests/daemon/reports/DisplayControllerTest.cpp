/*
 * Checks how a notice, given as a map of texts, becomes panel content and a desktop notification,
 * and where each of the two goes. The map passes through contentOf, whose result feeds both the
 * panel and desktopNoticeOf. The tests call these steps directly, or run them together through
 * displayMessage with a recording notifier and a recording, failing or null panel. The display
 * keeps the id of its last notification between calls, so the order of the calls matters in the
 * replacement test.
 */
#include "DisplayController.h"
#include "NoticePanelView.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Records the desktop notifications instead of sending them, answering ids as a server would.
struct NotificationRecorder {
    QList<DesktopNotifications::Notice> sent;
    // Starts above 0 because a replacesId of 0 means that nothing is replaced.
    uint nextId = 7;

    // The returned function holds a pointer to this recorder, so the recorder must outlive the
    // display that uses it. The tests declare it first for that reason. A replacement gets its own
    // id back, and a new notice takes the next one.
    DisplayController::Notifier notifier() {
        return [this](const DesktopNotifications::Notice& notice) {
            sent.append(notice);
            return notice.replacesId != 0 ? notice.replacesId : nextId++;
        };
    }
};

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

// Records the notices put on the panel.
struct PanelRecorder : NoticePanelView {
    void showNotice(const NoticeContent& content) override { shown.append(content); }
    QList<NoticeContent> shown;
};

} // namespace

struct QuotaTextCase {
    const char* text;
    int percent;
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const QuotaTextCase& c, std::ostream* os) {
    *os << '[' << c.text << ']';
}

class DisplayControllerQuotaTest : public testing::TestWithParam<QuotaTextCase> {};

// Leading blanks are skipped and the fraction is cut off, so "25.7" gives 25. The result is held
// between 0 and 100: " 130" gives 100 and " -3" gives 0. Text without a leading number, or no
// text, gives 0.
TEST_P(DisplayControllerQuotaTest, TheBarShowsTheWholeNumberTheQuotaTextStartsWith) {
    EXPECT_EQ(DisplayController::contentOf({{"UsedQuota", GetParam().text}}).usedQuota, GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayControllerQuotaTest,
                         testing::Values(QuotaTextCase{" 25", 25}, QuotaTextCase{"25.7", 25},
                                         QuotaTextCase{" 100", 100}, QuotaTextCase{" 130", 100},
                                         QuotaTextCase{" -3", 0}, QuotaTextCase{"", 0},
                                         QuotaTextCase{"full", 0}));

TEST(DisplayControllerContentTest, TheDesktopNotificationCarriesTheTitleAndEveryLineThatHasText) {
    TempRoot root;
    // Without a scheduled time the map has no Subtitle3, and the list ends after two entries
    // instead of carrying an empty third.
    const NoticeContent content = DisplayController::contentOf(notice("Your Backup job.", " 25", false));
    EXPECT_EQ(content.subtitles.size(), 2);
    const DesktopNotifications::Notice sent = DisplayController::desktopNoticeOf(content, 9);
    EXPECT_EQ(sent.summary, "Your Backup job.");
    EXPECT_EQ(sent.body, "Completed Successfully\nAccount Name       : anna@example.com\n"
                         "Quota Information : 512 MB Out Of 2 GB");
    EXPECT_EQ(sent.replacesId, 9u);
    EXPECT_EQ(sent.appName, TSLocalizedString("ApplicationName"));

    // Here Subtitle3 is present but empty. Joining it like the other lines would leave a line
    // break at the end of the body.
    QVariantMap emptyTime = notice("Title", " 0");
    emptyTime["Subtitle3"] = "";
    EXPECT_FALSE(
        DisplayController::desktopNoticeOf(DisplayController::contentOf(emptyTime), 0).body.endsWith('\n'));
}

TEST(DisplayControllerNoticeTest, EachNoticeReplacesTheLastNotificationAndGoesOnThePanelWhereThereIsOne) {
    TempRoot root;
    NotificationRecorder recorder;
    PanelRecorder panel;
    DisplayController display(recorder.notifier());
    // The first call replaces nothing and is answered with id 7, which the second call must pass
    // on as its replacesId. Only the second call has a panel, so the panel holds one notice.
    display.displayMessage(notice("First", " 25"), nullptr);
    display.displayMessage(notice("Second", " 30"), &panel);
    ASSERT_EQ(recorder.sent.size(), 2);
    EXPECT_EQ(recorder.sent[0].replacesId, 0u);
    EXPECT_EQ(recorder.sent[1].replacesId, 7u);
    EXPECT_EQ(recorder.sent[1].summary, "Second");
    ASSERT_EQ(panel.shown.size(), 1);
    EXPECT_EQ(panel.shown[0].title, "Second");
    EXPECT_EQ(panel.shown[0].usedQuota, 30);
}

TEST(DisplayControllerNoticeTest, WithoutAPanelTheNoticeGoesToTheTraceAndStillOut) {
    TempRoot root;
    TraceCapture trace;
    NotificationRecorder recorder;
    DisplayController display(recorder.notifier());
    display.displayMessage(notice("Backup job will start in next 3 hour(s)", " 40"), nullptr);
    EXPECT_EQ(recorder.sent.size(), 1);
    EXPECT_TRUE(trace.contains("Backup job will start in next 3 hour(s)"))
        << trace.lines().join('\n').toStdString();
    EXPECT_TRUE(trace.contains("Completed Successfully"));
}

// A panel that throws while it is built or shown is traced; the daemon goes on.
TEST(DisplayControllerNoticeTest, APanelThatFailsIsTracedAndTheNoticeStillGoesOut) {
    struct FailingPanel : NoticePanelView {
        // Throws out of the middle of displayMessage, which has to catch it, write its text to the
        // trace and still send the notification.
        void showNotice(const NoticeContent&) override { throw std::runtime_error("no window for you"); }
    };
    TempRoot root;
    TraceCapture trace;
    NotificationRecorder recorder;
    FailingPanel panel;
    DisplayController display(recorder.notifier());
    EXPECT_NO_THROW(display.displayMessage(notice("Title", " 40"), &panel));
    EXPECT_EQ(recorder.sent.size(), 1);
    EXPECT_TRUE(trace.contains("no window for you"));
}

TEST(DisplayControllerContentTest, AMissingFirstSubLineLeavesTheSecondInItsPlace) {
    const NoticeContent content =
        DisplayController::contentOf({{"Subtitle2", "Quota Information : 1 GB Out Of 2 GB"}});
    // The gap is filled with an empty string, so the quota line stays second and does not move up
    // into the account's place.
    EXPECT_EQ(content.subtitles, QStringList({"", "Quota Information : 1 GB Out Of 2 GB"}));
}

// The panel's corner on screens given in Qt's coordinates (origin top left, y down).
TEST(DisplayControllerPanelTest, ThePanelSitsTwentyFromTheRightAndFortyFromTheTop) {
    // The x values fit a panel 428 wide: 1440 - 20 - 428 = 992. The screen's own origin is added,
    // so a top edge at 27 gives y = 67, and a screen starting at 1920 gives 1920 + 1280 - 20 - 428
    // = 2752.
    EXPECT_EQ(DisplayController::panelPosition(QRect(0, 0, 1440, 900)), QPoint(992, 40));
    EXPECT_EQ(DisplayController::panelPosition(QRect(0, 27, 1440, 873)), QPoint(992, 67));
    EXPECT_EQ(DisplayController::panelPosition(QRect(1920, 0, 1280, 1024)), QPoint(2752, 40));
}
