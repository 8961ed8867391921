// The failure notice on screen: its texts, its links drawn as links, and the report form the
// user fills in.
#include "BackupFailureWindow.h"
#include "ErrorReportWindow.h"
#include "HyperlinkButton.h"
#include "WindowsTestApp.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(FailureNoticeOnScreen, TheNoticeShowsItsTextsWithLinksThatAreBlueUnderlinedAndClickable) {
    // Qt needs the application object before the first widget is built.
    windowsTestApp();
    BackupFailureWindow window;
    window.showNotice("Norvane Username : alice",
                      "The scheduled backup has not taken place for the past 7 day(s) for the account "
                      "'alice'.\n\nNetwork Error",
                      "For assistance, send an");
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Norvane Username : alice");
    EXPECT_TRUE(window.backupMsgTextField->text().endsWith("Network Error"));

    const QImage image = window.grab().toImage();
    image.save(QCoreApplication::applicationDirPath() + "/failure-notice.png");
    // The grabbed image is in device pixels while widget geometry is in logical ones. At a ratio
    // of 2, the point (10, 5) is read from pixel (20, 10).
    const qreal scale = image.devicePixelRatio();
    // Blue over the title, and an underline: a row of blue under the letters' row.
    const auto blueRows = [&](QWidget* link) {
        const QRect place(link->mapTo(&window, QPoint(0, 0)), link->size());
        QList<int> rows;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            int blue = 0;
            for (int x = place.left(); x <= place.right(); ++x) {
                const QColor colour = image.pixelColor(QPoint(int(x * scale), int(y * scale)));
                // The condition adds 1 for a clearly blue pixel and 0 otherwise; a colour of (0,
                // 0, 238) counts, black and white do not.
                blue += colour.blue() > 150 && colour.red() < 100 && colour.green() < 100;
            }
            rows.append(blue);
        }
        return rows;
    };
    // Pairs each link with the window's signal it has to raise, so one loop can check the title,
    // the drawing and the click.
    const struct {
        QPushButton* link;
        const char* title;
        void (BackupFailureWindow::*clicked)();
    } links[] = {
        {window.viewLogButton, "view the logs?", &BackupFailureWindow::viewLogFromFailurMessage},
        {window.clickHereButton, "click here", &BackupFailureWindow::viewScheduleDetails},
        {window.sendErrorReportButton, "error report", &BackupFailureWindow::sendErorReportFromFailurMessage},
    };
    for (const auto& link : links) {
        // The window exposes plain push buttons; the cast gives null if one of them is not a
        // HyperlinkButton, and the test ends before using it.
        auto* button = qobject_cast<HyperlinkButton*>(link.link);
        ASSERT_NE(button, nullptr) << link.title;
        EXPECT_EQ(button->title(), link.title);
        EXPECT_GE(button->width(), button->sizeHint().width()) << link.title << " is not cut";
        const QList<int> rows = blueRows(button);
        // The underline is the row bluest over the most of the title's width.
        const int widest = *std::max_element(rows.cbegin(), rows.cend());
        // Letters leave gaps, so a row of text is blue in parts. A row that is blue over more than
        // half the title's width points to the underline.
        EXPECT_GT(widest, button->sizeHint().width() / 2) << link.title;
        // The spy listens to the window, not to the button, so this covers the connection between
        // them as well as the click.
        QSignalSpy clicked(&window, link.clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 1) << link.title;
    }

    window.closeNotice();
    EXPECT_FALSE(window.isVisible());
}

TEST(FailureNoticeOnScreen, TheReportFormStartsEmptyForTheUserAndGivesBackWhatWasTyped) {
    windowsTestApp();
    BackupFailureWindow window;
    ErrorReportWindow* form = window.sendErrReportWindow;
    // Leftovers of an earlier report, and a send still in progress, are set up first: showing the
    // form has to clear the fields and enable the send button again.
    form->messageTextArea->setPlainText("left from the last report");
    form->userEmailIdField->setText("old@example.test");
    window.setReportSending(true);

    window.showReportForm("alice", "Norvane for Mac user feedback", "Norvane Username:");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->sendErrorUserName->text(), "Norvane Username:");
    EXPECT_TRUE(form->sendButton->isEnabled());
    // The account comes from the first argument of showReportForm and the subject from the second;
    // the third is just the label on the form.
    const ErrorReport::Form empty = window.reportForm();
    EXPECT_EQ(empty.userName, "alice");
    EXPECT_EQ(empty.subject, "Norvane for Mac user feedback");
    EXPECT_TRUE(empty.email.isEmpty() && empty.message.isEmpty() && empty.phone.isEmpty() &&
                empty.ticket.isEmpty());

    form->userEmailIdField->setText("alice@example.test");
    form->messageTextArea->setPlainText("It failed");
    // reportForm is read a second time because the earlier copy was taken before the typing.
    const ErrorReport::Form typed = window.reportForm();
    EXPECT_EQ(typed.email, "alice@example.test");
    EXPECT_EQ(typed.message, "It failed");

    // While a report is being sent the button is disabled, which keeps a second click from sending
    // it twice.
    window.setReportSending(true);
    EXPECT_FALSE(form->sendButton->isEnabled());
    window.closeReportForm();
    EXPECT_FALSE(form->isVisible());
}

} // namespace
