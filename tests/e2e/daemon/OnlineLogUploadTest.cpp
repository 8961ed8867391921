// The session-record store end to end: a day's run records and the operation log are kept by
// the shared store and go up through an upload job of the transfer tool into the account's
// hidden log folder of the stand-in storage, as the account's web site reads them.
#include "Clock.h"
#include "OnlineLogController.h"
#include "StandinWorld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

const QString kPassword = "e2e pa$$ 'wörd\" [x]";
const QString kServerPath = "/backup_restore_logs_do_not_delete/MYMAC/";
const QString kDayFile = "03-14-2026_03142026092653.xml";
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?><records>";

class OnlineLogUploadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));
        world.putAccount("olga", world.orkaAccount(kPassword));
        store.SetUserName("olga");
        store.SetPassword(kPassword);
        store.SetServerIP("127.0.0.1");
        store.SetPort("--port=873");
        store.SetExecuterPath(world.tool("ExecuterPathOrka"));
        store.SetOrkaUser(true);
        store.SetDefaultKeyFlag(true);
        store.SetSessionPath(world.path("user/SessionUpload/Sch"));
    }
    void TearDown() override { Clock::setFixedNow(QDateTime()); }

    QString records() const { return world.path("user/SessionUpload/MYMAC/"); }
    QString uploaded(const QString& name) const {
        return world.stored("olga", "backup_restore_logs_do_not_delete/MYMAC/" + name);
    }
    QString record(const QString& status, const QString& message) const {
        return "<record>" + OnlineLogController::recordElement("DateTime", "2026-03-14 09:26:53") +
               "        \n" + OnlineLogController::recordElement("uname", "olga") + "        \n" +
               OnlineLogController::recordElement("status", status) + "        \n" +
               OnlineLogController::recordElement("content", message) + "        \n" +
               OnlineLogController::recordElement("optype", "Schedule Backup") + "        \n" +
               OnlineLogController::recordElement("lpath",
                                                  QFileInfo(store.OperationSessionFile()).fileName()) +
               "        \n</record>        \n";
    }
    bool send(const QString& text) {
        const int started = store.AppendMessageSessionUpload(text, records(), kServerPath);
        return started == 0 && store.waitForUploads(60000);
    }

    int argc = 1;
    char name[24] = "online-log-upload";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    StandinWorld world;
    OnlineLogController store;
};

TEST_F(OnlineLogUploadTest, DayRecordsAndOperationLogReachTheAccountAsRecorded) {
    store.AppendOperationMessage("Success:  Backed up file: /home/olga/Grüße & <Rechnung>.pdf Size: 12 KB");
    const QString logName = QFileInfo(store.OperationSessionFile()).fileName();
    const QString first = record(
        "Success", "Ref : Username - olga!!!Computer Name : my <Mac> & \"co\"!!!Scheduled job completed");
    ASSERT_TRUE(send(first));
    EXPECT_EQ(store.State(), 1);
    EXPECT_EQ(fileContents(uploaded(kDayFile)), kHeader + first.toUtf8() + "</records>");
    EXPECT_EQ(
        fileContents(uploaded("log/" + logName)),
        QString("Success:  Backed up file: /home/olga/Grüße & <Rechnung>.pdf Size: 12 KB\r\n").toUtf8());

    // A later run of the same day adds its record; the whole day goes up again.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(21, 5, 0), Qt::UTC));
    const QString second = record("Failure", "Backup stopped due to cut-off time");
    ASSERT_TRUE(send(second));
    EXPECT_EQ(store.State(), 1);
    const QByteArray day = fileContents(records() + kDayFile);
    EXPECT_EQ(day, (first + second).toUtf8());
    EXPECT_EQ(fileContents(uploaded(kDayFile)), kHeader + day + "</records>");

    // What the site reads is one document of two records with the texts as they were given.
    QXmlStreamReader reader(fileContents(uploaded(kDayFile)));
    QStringList contents;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("content"))
            contents << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(contents, (QStringList{"Ref : Username - olga!!!Computer Name : my <Mac> & \"co\"!!!Scheduled "
                                     "job completed",
                                     "Backup stopped due to cut-off time"}));
    // Nothing of the uploads stays behind on this machine but the day file.
    EXPECT_EQ(QDir(records()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{kDayFile});
}

TEST_F(OnlineLogUploadTest, RefusedUploadIsRecordedAsFailureAndKeepsEverythingLocal) {
    world.putAccount("olga", world.orkaAccount("another password"));
    store.AppendOperationMessage("Deleted: /home/olga/old.txt");
    const QString log = store.OperationSessionFile();
    const QString text = record("Success", "Deleted");
    ASSERT_TRUE(send(text));

    EXPECT_EQ(store.State(), 0);
    EXPECT_FALSE(QFileInfo::exists(uploaded(kDayFile)));
    EXPECT_EQ(fileContents(records() + kDayFile), text.toUtf8());
    EXPECT_EQ(fileContents(log), "Deleted: /home/olga/old.txt\r\n");

    // With the account right again, the next upload of the day carries what was kept.
    world.putAccount("olga", world.orkaAccount(kPassword));
    ASSERT_TRUE(send(QString()));
    EXPECT_EQ(store.State(), 1);
    EXPECT_EQ(fileContents(uploaded(kDayFile)), kHeader + text.toUtf8() + "</records>");
    EXPECT_EQ(fileContents(uploaded("log/" + QFileInfo(log).fileName())), "Deleted: /home/olga/old.txt\r\n");
    EXPECT_FALSE(QFileInfo::exists(log));
}

// The tool fails without a word on standard error: by its exit status alone, or only in its error
// file. The earlier day's records did not go up and stay for the next upload.
TEST_F(OnlineLogUploadTest, AQuietlyFailedUploadKeepsTheEarlierDaysRecords) {
    const struct {
        const char* output;
        QVariant exitCode;
    } cases[] = {{"none", 12}, {"errorFile", QVariant()}};
    for (const auto& check : cases) {
        SCOPED_TRACE(check.output);
        Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));
        ASSERT_TRUE(send(record("Success", "first day")));
        ASSERT_EQ(store.State(), 1);

        QVariantMap account = world.orkaAccount(kPassword);
        account.insert({{"fault", "IOERROR [/TEMP/list], : Input/output error (5)"},
                        {"faultOutput", check.output},
                        {"faultCount", 1}});
        if (check.exitCode.isValid())
            account["faultExitCode"] = check.exitCode;
        world.putAccount("olga", account);
        Clock::setFixedNow(QDateTime(QDate(2026, 3, 15), QTime(8, 0, 0), Qt::UTC));
        ASSERT_TRUE(send(record("Success", "second day")));
        EXPECT_EQ(store.State(), 0);
        EXPECT_TRUE(QFileInfo::exists(records() + kDayFile)) << "the first day's records went nowhere";
        QFile::remove(records() + kDayFile);
        QFile::remove(records() + "03-15-2026_03152026080000.xml");
    }
}

} // namespace
