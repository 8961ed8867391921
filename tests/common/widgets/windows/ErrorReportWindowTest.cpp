/*
 * Takes the report form through one use: fill it in, show it, type, press Send, then enter the
 * sending state. Send raises a signal; the test itself then reads form() and calls setSending(),
 * so each step is checked on its own.
 */
#include "ErrorReportWindow.h"

#include "QtPrinters.h"
#include "Shots.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(ErrorReportWindow, TheBrandAFormShowsTheUserAndSubjectAndHandsOverWhatWasTyped) {
    widgetTestApp();
    ErrorReportWindow window;
    window.prepare("alice", "Norvane for Mac user feedback", "Norvane for Mac Username:");
    window.resize(480, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    // Means something only after the window is exposed, since children of a hidden window are
    // never visible.
    EXPECT_FALSE(window.sendErrorProgressIndicator->isVisible());
    const QImage shot = Shots::grab(window, "error-report-form-brand-a");
    EXPECT_EQ(window.sendErrorUserName->text(), "Norvane for Mac Username:");
    EXPECT_EQ(window.tessaryUserNameField->text(), "alice");
    EXPECT_EQ(window.subjectField->text(), "Norvane for Mac user feedback");
    // The message area is an empty white field under the fields.
    const QPoint message = window.messageTextArea->mapTo(&window, window.messageTextArea->rect().center());
    // The area's centre is mapped to window coordinates because the capture covers the whole
    // window.
    EXPECT_TRUE(Shots::near(shot.pixelColor(message), Qt::white, 8));

    QTest::keyClicks(window.userEmailIdField, "a+b@x.test");
    QTest::keyClicks(window.messageTextArea, "It broke & failed");
    QSignalSpy send(&window, &ErrorReportWindow::sendErrorReport);
    QTest::mouseClick(window.sendButton, Qt::LeftButton);
    ASSERT_EQ(send.count(), 1);
    const ErrorReport::Form form = window.form();
    // The plus sign and the ampersand come back as typed, with no escaping at this stage.
    EXPECT_EQ(form.email, "a+b@x.test");
    EXPECT_EQ(form.message, "It broke & failed");
    window.setSending(true);
    EXPECT_TRUE(window.sendErrorProgressIndicator->isVisible());
    // A disabled button ignores clicks, so no second report can start from it meanwhile.
    EXPECT_FALSE(window.sendButton->isEnabled());
}
