// Each command the site queues goes the whole way through the installed agent: its check finds
// a request, the agent fetches it, runs it on this machine and posts the reply, which the site
// accepts and the test compares with the reply expected of the machine the test laid out.

#include "WebManagementAgentFixture.h"

#include "DistributedNotificationCenter.h"
#include "PathTemplate.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QDateTime kWritten(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
const QString kWrittenText = QStringLiteral("2026-01-02 03:04:05 +0000");

struct RoundTrip {
    QString id;
    QString request;
    // The reply inside its envelope; a pattern where the machine decides parts of it.
    QString reply;
};

QString requestOf(const QString& id, const QString& command, const QString& inner = QString()) {
    return "<REQUEST request_id=\"" + id + "\"><COMMAND>" + command + "</COMMAND>" + inner + "</REQUEST>";
}

QString params(const QStringList& values) {
    QString inner;
    for (const QString& value : values)
        inner += "<PARAM>" + value + "</PARAM>";
    return inner;
}

QString head(const QString& id) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"" + id + "\">";
}

QString envelope(const QString& id, const QString& body) {
    return head(id) + body + "</RESULT>";
}

QString fileEntry(const QString& name, int size, const QString& mode) {
    return "<FILE><NAME>" + name + "</NAME><SIZE>" + QString::number(size) + "</SIZE><MODE>" + mode +
           "</MODE><MTIME>" + kWrittenText + "</MTIME></FILE>";
}

void writeDated(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Written out first, or the close would date the file again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(kWritten, QFileDevice::FileModificationTime));
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QString accountFile(const QString& key) {
    return PathTemplate::fill(TSLocalizedString(key), {"alice"});
}

class WebManagementRoundTrip : public WebManagementEndToEnd {
protected:
    // The path the site gives a place of the start-up volume.
    QString onBoot(const QString& path) const { return "Computer" + path.mid(world.root().path().size()); }
    QString docs(const QString& name = QString()) const {
        return world.root().path("media/HD2/docs") + (name.isEmpty() ? QString() : "/" + name);
    }
    // The posts the site accepted, by request id.
    QMap<QString, QString> replies() const {
        QMap<QString, QString> byId;
        for (const QVariant& post : acceptedPosts())
            byId.insert(post.toMap().value("request_id").toString(),
                        post.toMap().value("xmldata").toString());
        return byId;
    }
    void runAll(const QList<RoundTrip>& trips) {
        for (const RoundTrip& trip : trips)
            ASSERT_TRUE(queue().queue(trip.request));
        ASSERT_TRUE(EventWait::until(
            [&] {
                const QMap<QString, QString> posted = replies();
                return std::all_of(trips.begin(), trips.end(),
                                   [&](const RoundTrip& trip) { return posted.contains(trip.id); });
            },
            120000))
            << trace().toStdString();
        const QMap<QString, QString> posted = replies();
        for (const RoundTrip& trip : trips) {
            const QRegularExpression expected(QRegularExpression::anchoredPattern(trip.reply));
            EXPECT_TRUE(expected.match(posted.value(trip.id)).hasMatch())
                << trip.id.toStdString() << ": " << posted.value(trip.id).toStdString();
        }
    }
};

// The machine's page, a folder page by page with its hidden name keeping its place, and the same
// folder again showing the list it gave before a file was added.
TEST_F(WebManagementRoundTrip, DirListsTheVolumesAndPlacesAndPagesThroughAFolder) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    writeDated(docs("+a"), "abc");
    writeDated(docs(".hidden"), "h");
    writeDated(docs("b"), "bb");
    const QString home = QRegularExpression::escape(onBoot(HostPaths::homeFolder()));
    const QString anyFolder = "<SIZE>\\d+</SIZE><MODE>40\\d+</MODE><MTIME>[-0-9: +]+</MTIME></FILE>";
    start();
    runAll({
        {"root", requestOf("root", "dir", params({"/", "1", "2"})),
         QRegularExpression::escape(head("root") + "<FILELIST><FILE><NAME>Computer</NAME>") + anyFolder +
             "<FILE><NAME>HD2</NAME>" + anyFolder + "<FILE><NAME>" + home +
             "/Desktop</NAME><SC>Desktop</SC></FILE>" + "<FILE><NAME>" + home + "</NAME><SC>" +
             QRegularExpression::escape(HostPaths::userName()) + "</SC></FILE></FILELIST></RESULT>"},
        {"first", requestOf("first", "dir", params({"HD2/docs", "1", "2"})),
         QRegularExpression::escape(
             envelope("first", "<FILELIST>" + fileEntry("HD2/docs/%2Ba", 3, "00420") + "</FILELIST>"))},
        {"none", requestOf("none", "dir", params({"HD2/docs", "3", "2"})),
         QRegularExpression::escape(envelope("none", "<FILELIST></FILELIST>"))},
    });

    writeDated(docs("c"), "c");
    runAll({{"again", requestOf("again", "dir", params({"HD2/docs", "1", "10"})),
             QRegularExpression::escape(
                 envelope("again", "<FILELIST>" + fileEntry("HD2/docs/%2Ba", 3, "00420") +
                                       fileEntry("HD2/docs/b", 2, "00420") + "</FILELIST>"))}});
    EXPECT_EQ(agent->state(), QProcess::Running);
}

// A link in the user's folder to a file of the system's secrets: the site sees the link as a link
// (its own size and mode, no folder), never the secret's, and cannot make it part of the set.
TEST_F(WebManagementRoundTrip, ALinkIsListedAsALinkAndIsNotTakenIntoTheSet) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    const QString secret = world.root().path("secret");
    writeDated(secret, QByteArray(5000, 's'));
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    QDir().mkpath(docs());
    ASSERT_TRUE(QFile::link(secret, docs("shadow")));
    const QString linkEntry = "<FILE><NAME>HD2/docs/shadow</NAME><SIZE>" +
                              QString::number(QFile::encodeName(secret).size()) +
                              "</SIZE><MODE>00511</MODE><MTIME>[-0-9: +]+</MTIME></FILE>";
    start();
    runAll({
        {"list", requestOf("list", "dir", params({"HD2/docs", "1", "10"})),
         QRegularExpression::escape(head("list") + "<FILELIST>") + linkEntry +
             QRegularExpression::escape("</FILELIST></RESULT>")},
        {"set-link", requestOf("set-link", "SET_BACKUPSET", params({"HD2/docs/shadow"})),
         QRegularExpression::escape(envelope("set-link", "<SET_BACKUPSET>FAILED</SET_BACKUPSET>"))},
    });
    EXPECT_FALSE(QFileInfo::exists(accountFile("BackupsetPath")));
    for (const QString& line :
         {QStringLiteral("dir: HD2/docs/shadow is a symbolic link and is sent as the link itself"),
          "SET_BACKUPSET: HD2/docs/shadow is the symbolic link " + docs("shadow") +
              "; a backup leaves links out, so nothing is changed"})
        EXPECT_TRUE(trace().contains(line)) << line.toStdString() << "\n" << trace().toStdString();
}

// The set, its check states and the application's notice; the schedule in the site's forms; the
// daemon's session logs; the machine's alive mark.
TEST_F(WebManagementRoundTrip, EachCommandIsAnsweredAsTheMachineHoldsIt) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    ASSERT_TRUE(PropertyList::write(UserDefaults::path(), QVariantMap{{"alice", QVariantMap{}}}));
    QDir().mkpath(docs());
    ASSERT_TRUE(PropertyList::write(accountFile("NodeChecklistPath"),
                                    QVariantMap{{world.root().path("media/HD2/old"), "1"}}));
    writeDated(accountFile("SessionLogsFolderPath") + "/run.log", "one <&>\ntwo\n");

    DistributedNotificationCenter listener(
        QDBusConnection::connectToBus(bus->address(), "round-trip-listener"));
    QObject receiver;
    int notices = 0;
    listener.addObserver(&receiver, TSLocalizedString("WMNotificationName"),
                         [&](const QString&) { ++notices; });

    const QString schedule =
        "<SCHEDULE><STATUS>1</STATUS><DESKTOPNOTIFICATION>1</DESKTOPNOTIFICATION>"
        "<CUTOFFTIME>12:15:00 AM</CUTOFFTIME><STARTMISSEDSCHJOB>1</STARTMISSEDSCHJOB>"
        "<MAILIDS>a@x.test;nobody;b@y.test</MAILIDS><MAILNOTIFYOPTIONS>2</MAILNOTIFYOPTIONS>"
        "<FREQUENCY>12-14-2026 09:30:00</FREQUENCY><SCHSELDAY>135</SCHSELDAY></SCHEDULE>";
    const auto exactly = [](const QString& id, const QString& body) {
        return QRegularExpression::escape(envelope(id, body));
    };
    start();
    runAll({
        {"get-empty", requestOf("get-empty", "GET_BACKUPSET"),
         exactly("get-empty", "<BACKUPSET></BACKUPSET>")},
        {"set", requestOf("set", "SET_BACKUPSET", params({"HD2/docs"})),
         exactly("set", "<SET_BACKUPSET>SUCCESS</SET_BACKUPSET>")},
        {"get", requestOf("get", "GET_BACKUPSET"),
         exactly("get", "<BACKUPSET><FILE><NAME>HD2/docs</NAME><MODE>40777</MODE></FILE></BACKUPSET>")},
        {"set-job", requestOf("set-job", "SET_SCHEDULEJOB", schedule),
         exactly("set-job", "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>")},
        {"get-job", requestOf("get-job", "GET_SCHEDULEJOB"),
         exactly(
             "get-job",
             "<SCHEDULE><STATUS>1</STATUS><DESKTOPNOTIFICATION>1</DESKTOPNOTIFICATION><CUTOFFTIME>12:15:00 "
             "AM</CUTOFFTIME><STARTMISSEDSCHJOB>1</STARTMISSEDSCHJOB><MAILIDS>a@x.test;b@y.test</MAILIDS>"
             "<MAILNOTIFYOPTIONS>2</MAILNOTIFYOPTIONS><FREQUENCY>12-14-2026 09:30:00</FREQUENCY>"
             "<SCHSELDAY>135</SCHSELDAY></SCHEDULE>")},
        {"logs", requestOf("logs", "GET_SESSIONLOGNAMES"),
         exactly("logs", "<SESSIONLOGLIST><SESSIONNAME><NAME>run.log</NAME><SIZE>12</SIZE><MTIME>" +
                             kWrittenText + "</MTIME></SESSIONNAME></SESSIONLOGLIST>")},
        {"log", requestOf("log", "GET_SESSIONLOG", params({"run.log"})),
         exactly("log", "<ITEMS><ITEM>one%20%3C%26%3E</ITEM><ITEM>two</ITEM><ITEM></ITEM></ITEMS>")},
        {"alive", requestOf("alive", "SET_MACHINESTATE"),
         exactly("alive", "<SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE>")},
    });

    const QVariantMap states = PropertyList::readDictionary(accountFile("NodeChecklistPath"));
    EXPECT_EQ(states.value(world.root().path("media/HD2/old")), "0");
    EXPECT_EQ(states.value(docs()), "1");
    EXPECT_TRUE(EventWait::until([&] { return notices == 1; }, 20000));
    const QList<NorvaneScheduleItem> jobs = SchedulesArchive::read();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first().selectedDaysForSchedule(), (QList<int>{0, 2, 4}));
    EXPECT_EQ(jobs.first().norvaneUserName(), "alice");
    EXPECT_EQ(agent->state(), QProcess::Running);
    // The handlers' own lines are in the agent's trace log, not on its standard error.
    for (const QString& line : {"SET_BACKUPSET: " + accountFile("BackupsetPath"), docs(),
                                QStringLiteral("Backup set updation Success")})
        EXPECT_TRUE(trace().contains(line)) << line.toStdString() << "\n" << trace().toStdString();
}

// A job of the account that runs at the moment is not changed from the site.
TEST_F(WebManagementRoundTrip, AScheduleChangeIsRefusedWhileTheAccountsJobRuns) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    NorvaneScheduleItem running;
    running.setNorvaneUserName("alice");
    running.setUsername("alice");
    running.setFrequency(2);
    running.setStatus(1);
    running.setScheduleTime(QDateTime(QDate(2026, 12, 20), QTime(8, 0)));
    ASSERT_TRUE(SchedulesArchive::write({running}));
    start();
    runAll(
        {{"running", requestOf("running", "SET_SCHEDULEJOB", "<SCHEDULE><STATUS>0</STATUS></SCHEDULE>"),
          QRegularExpression::escape(envelope(
              "running", "<SET_SCHEDULEJOB>FAILED:Scheduled job could not be updated from the web as a job "
                         "is already in progress</SET_SCHEDULEJOB>"))}});
    EXPECT_EQ(SchedulesArchive::read(), QList<NorvaneScheduleItem>{running});
    EXPECT_EQ(agent->state(), QProcess::Running);
    EXPECT_TRUE(
        trace().contains("Scheduled job could not be updated from the web as a job is already in progress"))
        << trace().toStdString();
}

// An archive that cannot be read is no answer that the user has no job: the site would offer to
// make one, and the user's jobs are still in the file.
TEST_F(WebManagementRoundTrip, ADamagedArchiveIsAnsweredWithAnError) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    writeDated(SchedulesArchive::path(), "<plist><array><dict><key>user");
    start();
    runAll({{"damaged", requestOf("damaged", "GET_SCHEDULEJOB"),
             QRegularExpression::escape(
                 envelope("damaged", "<FAILED>Scheduled job could not be read</FAILED>"))}});
    EXPECT_TRUE(trace().contains("Schedules archive damaged or unreadable")) << trace().toStdString();
    EXPECT_EQ(agent->state(), QProcess::Running);
}

} // namespace
