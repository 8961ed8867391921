/*
 * Drives the scheduler controller inside the test process and compares the form it posts with the
 * mail records the service leaves under its storage folder. A test fills in a form, send() posts
 * it and runs the event loop until the controller raises an alert, and mails() then reads back
 * what arrived. The alert text and the errorReportSent signal show the outcome to the user, while
 * the recorded fields show what really crossed the wire. Proxy settings and the service's reply
 * mode are set through property lists, which have to be written before send() is called.
 */
#include "NorvaneSchedulerController.h"
#include "PropertyList.h"
#include "ProxyServer.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Controller = NorvaneSchedulerController;

// Each piece would change if the form encoding missed it: "&" and "=" would split the field, "+"
// would turn into a space, "%41" would decode to "A", and the accented letter and the line break
// need escapes of their own.
const QString kTyped = QString::fromUtf8("a & b = c + d %41 \u00e9\nnext line");

// The menu's error report, sent by the scheduler controller to the account-service stand-in.
class ErrorReportEndToEnd : public ::testing::Test {
protected:
    // The saved login is where the opened form gets the name "alice". A failed assertion here
    // makes GoogleTest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(world.started());
        const QString login = Controller::pathForApplicationFile(Controller::kLastUserLoginDetailsFilePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(login).path()));
        ASSERT_TRUE(
            PropertyList::write(login, QVariantMap{{"NorvaneUsername", "alice"}, {"serverName", "orka1"}}));
    }

    // Records are numbered from 1 and read until the first number without a file, so the list
    // keeps the numbering order and is empty when nothing was recorded.
    QList<QVariantMap> mails() const {
        QList<QVariantMap> found;
        for (int number = 1; QFileInfo::exists(mailFile(number)); ++number)
            found += PropertyList::readDictionary(mailFile(number));
        return found;
    }
    QString mailFile(int number) const {
        return QString("%1/mail/%2.plist").arg(world.storage()).arg(number);
    }

    void writeLog(int index, const QByteArray& text) {
        const QString path = Controller::pathForApplicationFile(index);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeText(path, text);
    }

    // Sends the form and waits for the answer; the tick is a timer that must go on meanwhile.
    QString send(const ErrorReport::Form& form) {
        // The spy has to be in place before the post starts, or an early alert would go unseen.
        QSignalSpy alerts(&controller, &Controller::alertRequested);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        // A timer fires only while the event loop runs, so a tick count still at zero after the
        // wait would mean that sending had blocked the thread.
        tick.start(1);
        controller.sendErrorReport(form);
        // Checked before any event is handled: the call must return with the post still under way.
        EXPECT_TRUE(controller.isSendingErrorReport()) << "the post does not hold up the caller";
        EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.count() > 0; }, TestTime::scaled(60000)));
        EXPECT_GT(ticks, 0);
        // The second argument of the alert holds its text. After a time-out the result is an empty
        // string, so the caller's comparison fails too.
        return alerts.isEmpty() ? QString() : alerts.last().at(1).toString();
    }

    ErrorReport::Form typedForm() const {
        return {
            "alice", "al+ic&e=%41\u00e9\n@example.test", "", "", "Subject " + kTyped, "Message " + kTyped};
    }

    // QCoreApplication keeps a reference to argc, so argc is declared first. Destruction runs in
    // reverse order, which removes the controller while the world and the application still exist.
    int argc = 0;
    QCoreApplication application{argc, nullptr};
    StandinWorld world;
    Controller controller;
};

TEST_F(ErrorReportEndToEnd, TheServiceRecordsExactlyWhatWasTyped) {
    QSignalSpy opened(&controller, &Controller::errorReportRequested);
    controller.showErrorReport();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "Norvane for Mac Username:");
    EXPECT_EQ(opened.at(0).at(1).toString(), "alice");
    EXPECT_EQ(opened.at(0).at(2).toString(), "Norvane for Mac user feedback");

    // The log is 9,520 + 20,480 = 30,000 bytes, so a tail of 20,480 holds "y" alone. One character
    // more would put an "x" between the heading's blank line and the "y" run, and the check on the
    // session log would fail.
    writeLog(Controller::kScheduledBackupLog, QByteArray(9520, 'x') + QByteArray(20480, 'y'));
    QSignalSpy sent(&controller, &Controller::errorReportSent);
    EXPECT_EQ(send(typedForm()), "Report sent successfully");
    EXPECT_EQ(sent.count(), 1);
    const QList<QVariantMap> recorded = mails();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].value("userAgent"), "Norvane For Mac");
    const QVariantMap fields = recorded[0].value("fields").toMap();
    EXPECT_EQ(fields.value("SUBJECT").toString(), typedForm().subject);
    EXPECT_EQ(fields.value("user_email").toString(), typedForm().email);
    EXPECT_EQ(fields.value("EMAIL").toString(), TSLocalizedString("SupportEmailAddress"));
    const QString content = fields.value("CONTENT").toString();
    EXPECT_TRUE(content.contains("\n" + typedForm().message + "\n"));
    EXPECT_TRUE(content.contains("Daemon Session Log ----------\n\n" + QString(20480, 'y') + "\n"));
    EXPECT_FALSE(content.contains("xxxxxxxxxx")) << "only the log's last 20,480 characters";
    EXPECT_FALSE(content.contains("User's Quota")) << "no quota file, no quota lines";
    EXPECT_TRUE(content.contains("Direct (No Proxy Server)"));
}

TEST_F(ErrorReportEndToEnd, ARefusedConnectionKeepsTheFormAndSaysSo) {
    // Listening and closing again yields a port number that was free a moment ago, so a connection
    // to it is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // The only way out is a proxy where nobody listens.
    ASSERT_TRUE(PropertyList::write(TSLocalizedString("ProxySetting"),
                                    QVariantMap{{"ProxyEnable", 1},
                                                {"ProxyAddress", "127.0.0.1"},
                                                {"ProxyPort", QString::number(port)},
                                                {"ProxyAuthEnable", 0}}));
    QSignalSpy sent(&controller, &Controller::errorReportSent);
    EXPECT_EQ(send(typedForm()), "Report couldn't be sent successfully.Try again");
    EXPECT_EQ(sent.count(), 0);
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(ErrorReportEndToEnd, TheReportGoesThroughAProxyThatAsksForCredentials) {
    const QString user = "proxyuser";
    const QString password = "proxy-pass";
    ASSERT_TRUE(QDir().mkpath(world.path("proxy")));
    ProxyServer proxy(world.path("proxy"), user, password);
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    ASSERT_TRUE(
        PropertyList::write(TSLocalizedString("ProxySetting"),
                            QVariantMap{{"ProxyEnable", 1},
                                        {"ProxyAddress", "127.0.0.1"},
                                        {"ProxyPort", QString::number(proxy.port())},
                                        {"ProxyAuthEnable", 1},
                                        {"ProxyUserName", user},
                                        {"ProxyPassword", tessaryExtension::encryptedString(password)}}));
    // A success alert alone could also come from a direct connection; the CONTENT line and the
    // CONNECT entry in the proxy's log show which way the report went.
    EXPECT_EQ(send(typedForm()), "Report sent successfully");
    ASSERT_EQ(mails().size(), 1);
    EXPECT_TRUE(mails()[0].value("fields").toMap().value("CONTENT").toString().contains(
        "Connected via Proxy server"));
    EXPECT_TRUE(fileContents(proxy.logPath()).contains("CONNECT"))
        << fileContents(proxy.logPath()).toStdString();
}

// Only the transport decides: a web page, or no body at all, in reply to the post is a report sent.
TEST_F(ErrorReportEndToEnd, AnHtmlOrEmptyReplyCountsAsSent) {
    for (const char* reply : {"html", "empty"}) {
        SCOPED_TRACE(reply);
        ASSERT_TRUE(PropertyList::write(world.storage() + "/feedback.plist", QVariantMap{{"Reply", reply}}));
        // Both rounds share one storage folder, so the records add up: the count goes from 0 to 1
        // for "html" and from 1 to 2 for "empty".
        const qsizetype before = mails().size();
        QSignalSpy sent(&controller, &Controller::errorReportSent);
        EXPECT_EQ(send(typedForm()), "Report sent successfully");
        EXPECT_EQ(sent.count(), 1);
        EXPECT_EQ(mails().size(), before + 1);
    }
}

} // namespace
