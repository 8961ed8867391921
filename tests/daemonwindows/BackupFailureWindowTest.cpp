// The failure notice on screen: its texts, its links drawn as links, and the report form the
// user fills in.
#include "BackupFailureWindow.h"
#include "ErrorReportWindow.h"
#include "WindowsTestApp.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives a BackupFailureWindow offscreen, first as a notice and then through the ErrorReportWindow
// it holds. One test reads the notice's texts and searches the rendered link for blue pixels; the
// other dirties the report form, reopens it and reads it back through reportForm. The form keeps
// its widgets between uses, so showReportForm has to reset what the last report left.
TEST(FailureNoticeOnScreen, TheNoticeShowsItsTextsWithBlueLinks) {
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
    // The button's corner is mapped to window coordinates, since its own position is relative to
    // its direct parent.
    const QRect link(window.sendErrorReportButton->mapTo(&window, QPoint(0, 0)),
                     window.sendErrorReportButton->size());
    bool blue = false;
    // Widget positions are in points but the image is in device pixels: at a ratio of 2, point
    // (10, 5) is read at pixel (20, 10).
    const qreal scale = image.devicePixelRatio();
    // QRect's right and bottom are the last column and row inside it, hence the <= in both loops.
    for (int x = link.left(); x <= link.right() && !blue; ++x)
        for (int y = link.top(); y <= link.bottom() && !blue; ++y) {
            const QColor colour = image.pixelColor(QPoint(int(x * scale), int(y * scale)));
            blue = colour.blue() > 150 && colour.red() < 100 && colour.green() < 100;
        }
    EXPECT_TRUE(blue);

    window.closeNotice();
    EXPECT_FALSE(window.isVisible());
}

TEST(FailureNoticeOnScreen, TheReportFormStartsEmptyForTheUserAndGivesBackWhatWasTyped) {
    windowsTestApp();
    BackupFailureWindow window;
    ErrorReportWindow* form = window.sendErrReportWindow;
    // Leaves text, an address and the sending state behind, so that the checks below fail if
    // opening the form does not clear them.
    form->messageTextArea->setPlainText("left from the last report");
    form->userEmailIdField->setText("old@example.test");
    window.setReportSending(true);

    window.showReportForm("alice", "Norvane for Mac user feedback", "Norvane Username:");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->sendErrorUserName->text(), "Norvane Username:");
    EXPECT_TRUE(form->sendButton->isEnabled());
    // The user name and subject come from the arguments to showReportForm; the other fields come
    // back empty.
    const ErrorReport::Form empty = window.reportForm();
    EXPECT_EQ(empty.userName, "alice");
    EXPECT_EQ(empty.subject, "Norvane for Mac user feedback");
    EXPECT_TRUE(empty.email.isEmpty() && empty.message.isEmpty() && empty.phone.isEmpty() &&
                empty.ticket.isEmpty());

    form->userEmailIdField->setText("alice@example.test");
    form->messageTextArea->setPlainText("It failed");
    const ErrorReport::Form typed = window.reportForm();
    EXPECT_EQ(typed.email, "alice@example.test");
    EXPECT_EQ(typed.message, "It failed");

    window.setReportSending(true);
    EXPECT_FALSE(form->sendButton->isEnabled());
    // Closing works even while the form is still marked as sending.
    window.closeReportForm();
    EXPECT_FALSE(form->isVisible());
}

} // namespace
