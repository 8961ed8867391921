// The reports of a run against the account-service stand-in: a finished scheduled run mails its
// report through the notification endpoint, and the failure notice's error report arrives as the
// multipart post the feedback endpoint checks.
#include "Clock.h"
#include "DaemonWorld.h"
#include "ErrorReport.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "SynchronousWrapper.h"
#include "TSLocalizedString.h"
#include "TestApplication.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace {

// Makes standins/start run the account service beside the rsync daemon.
struct WithAccountService {
    // The variable has to be set before the StandinWorld member is constructed, so the fixture
    // declares this helper ahead of it.
    WithAccountService() {
        qputenv("NORVANE_ACCOUNT_SERVICE",
                (StandinWorld::builtToolFolder() + "/norvane-account-service").toUtf8());
    }
    // Removed again so that a later test in the same process does not inherit it and get an
    // account service it never asked for.
    ~WithAccountService() { qunsetenv("NORVANE_ACCOUNT_SERVICE"); }
};

class ReportEndToEnd : public ::testing::Test {
protected:
    // Everything here is in place before a test constructs its DaemonRun, so the daemon starts
    // with the service's address and CA file already in its resource table.
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        // The service's ports as the starter recorded them; the system trusts its test CA.
        int httpsPort = 0;
        // The prefix "https-port=" is 11 characters long, so "https-port=8443" gives 8443. A
        // missing file, line or number leaves 0, which the assertion below rejects.
        for (const QString& line :
             tessaryExtension::loadStringFromFile(world.storage() + "/account-service/ports").split('\n'))
            if (line.startsWith("https-port="))
                httpsPort = line.mid(11).trimmed().toInt();
        ASSERT_GT(httpsPort, 0);
        const QString table = QString::fromUtf8(qgetenv("NORVANE_RESOURCES")) + "/Localizable.plist";
        // The whole table is read, two entries are replaced and all of it is written back, so the
        // other strings keep their values.
        QVariantMap values = PropertyList::readDictionary(table);
        serviceHost = QString("127.0.0.1:%1").arg(httpsPort);
        values["AccountServiceHost"] = serviceHost;
        values["ServiceCAFile"] = world.storage() + "/tls/ca.pem";
        PropertyList::write(table, values);
        world.putAccount("alice", world.classicAccount("alice-secret"));
    }

    // The recorded requests in order, read from 1.plist, 2.plist and so on up to the first number
    // without a file. Each call reads the folder afresh, so it can be polled; with nothing
    // recorded the list is empty.
    QList<QVariantMap> mails() const {
        QList<QVariantMap> recorded;
        for (int number = 1;; ++number) {
            const QString path = QString("%1/mail/%2.plist").arg(world.storage()).arg(number);
            if (!QFileInfo::exists(path))
                return recorded;
            recorded << PropertyList::readDictionary(path);
        }
    }

    // Members are constructed in this order and destroyed in reverse: the variable is set before
    // the world exists and unset only after the world is gone.
    WithAccountService service;
    StandinWorld world;
    QString serviceHost;
};

TEST_F(ReportEndToEnd, AFinishedRunMailsItsReportWithTheExactFields) {
    // Three files give the "3 of 3" expected below. The second name holds characters that have a
    // meaning of their own in a urlencoded form.
    const QStringList files = {
        world.makeFile("home/alice/Documents/a.txt", "first file\n"),
        world.makeFile("home/alice/Documents/b & c=d+e 100%.txt", QByteArray(7000, 'b')),
        world.makeFile("home/alice/Documents/deeper/ü.txt", "third\n")};
    const QString setFile = world.path("alice-backupset.plist");
    PropertyList::write(setFile, QVariant(QStringList{world.path("home/alice/Documents")}).toList());
    // Cutting the seconds off puts the job 30 to 90 seconds in the past: at 10:15:20 this gives
    // 10:14:50, and the job is due at 10:14:00.
    const QDateTime due = Clock::now().addSecs(-30);
    NorvaneScheduleItem job =
        scheduledJob(QDateTime(due.date(), QTime(due.time().hour(), due.time().minute())), 2, setFile);
    // The mail settings go into the job before the archive is written, and the archive is written
    // before the daemon starts.
    job.setSendEmailNotification(true);
    job.setSendLogExtract(true);
    job.setEmailids("alice@example.test,backup@example.test");
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world);

    // Waits for the recorded request itself, so that first() below has an element to return.
    ASSERT_TRUE(waitFor([&] { return !mails().isEmpty(); }, 60)) << scheduleSessionText().toStdString();
    const QVariantMap mail = mails().first();
    EXPECT_EQ(mail.value("path"), "/cgi-bin/Notify_email_norvane");
    EXPECT_EQ(mail.value("userAgent"), "Norvane For Mac");
    EXPECT_EQ(mail.value("contentType"), "application/x-www-form-urlencoded");
    const QVariantMap fields = mail.value("fields").toMap();
    // Both addresses travel in one field, separated by the comma just as the job holds them.
    EXPECT_EQ(fields.value("EMAIL"), "alice@example.test,backup@example.test");
    EXPECT_EQ(fields.value("SUBJECT"),
              "Scheduled backup email notification [alice] [Backed up file(s): 3 of 3]");
    const QString content = fields.value("CONTENT").toString();
    EXPECT_TRUE(content.startsWith("        \nDear Norvane for Mac User (alice),\n        \n"))
        << content.toStdString();
    EXPECT_TRUE(content.contains("Number of files considered for backup: 3 file(s) \n"
                                 "Number of files backed up now: 3 file(s) \n"))
        << content.toStdString();
    EXPECT_TRUE(content.contains("Regards, \nNorvane for Mac Support \n"));
    // The log extract carries the names as they are, "&", "=", "+" and "%" included.
    EXPECT_TRUE(content.contains("\n-------------- Log Extract ----------\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("Contents of the Backup set: " + world.path("home/alice/Documents")))
        << content.toStdString();
    // The service can record the mail before the daemon has logged the sending, so the session
    // line gets a wait of its own.
    ASSERT_TRUE(waitFor(
        [] {
            return scheduleSessionText().contains("Email notification has been sent to : "
                                                  "alice@example.test,backup@example.test");
        },
        10))
        << scheduleSessionText().toStdString();
    // Counted after the line about the sending: two recipients still make a single request.
    EXPECT_EQ(mails().size(), 1) << "one mail per run";
}

// No daemon runs here: the test process builds the report and posts it itself, so only the request
// and its arrival are tested.
TEST_F(ReportEndToEnd, TheErrorReportArrivesAsTheMultipartPartTheServiceReads) {
    ErrorReport::Form form{"alice",
                           "alice+help@example.test",
                           "555 0100",
                           "T-42",
                           "Norvane for Mac user feedback",
                           QString::fromUtf8("Backups stopped & nothing = fine? 100% ü €")};
    ErrorReport::Context context;
    context.version = "0.1";
    context.logs = {"session & log", "", "", "trace", "monitor"};
    // The same text is sent and later compared with what arrived, so the comparison covers the
    // transport of "&", "=", "%", "ü" and "€", not the wording of the report.
    const QString text = ErrorReport::reportText(form, context);
    // This process read its configuration before the service was started: it is told the
    // service's address and trusts its test CA (and no other) here.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(world.storage() + "/tls/ca.pem"));
    // Must come before the request is made, which relies on the default configuration to accept
    // the service's certificate. The setting holds for the whole process and outlasts this test.
    QSslConfiguration::setDefaultConfiguration(tls);
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    wrapper.ConnectRequest(
        ErrorReport::request(serviceHost, TSLocalizedString("SupportEmailAddress"), form, text), &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    // Read without waiting, since the service has answered by now. An assertion rather than an
    // expectation, because first() needs an element.
    ASSERT_EQ(mails().size(), 1);
    const QVariantMap report = mails().first();
    EXPECT_EQ(report.value("path"), "/cgi-bin/Notify_unicode");
    // Two blanks after "Norvane" here, but one in the scheduled run's mail: the two requests carry
    // different user agents.
    EXPECT_EQ(report.value("userAgent"), "Norvane  For Mac");
    EXPECT_EQ(report.value("parts").toMap().value("errorreport"), text);
    const QVariantMap fields = report.value("fields").toMap();
    EXPECT_EQ(fields.value("EMAIL"), "support@norvane.example");
    EXPECT_EQ(fields.value("SUBJECT"), "Norvane for Mac user feedback");
    EXPECT_EQ(fields.value("user_email"), "alice+help@example.test");
}

} // namespace
