/*
 * Checks what a login leaves behind: the two property lists, the new-user mark and the passwords
 * of scheduled jobs. The record tests write a LoginRecord to files under a TempRoot and read them
 * back. The status tests first parse replies under different time zones, then take the known, ask
 * and record steps against a fake that counts requests. The login-details file ties these
 * together, since a status is asked only once that file exists and a new user is remembered in it.
 */
#include "LoginRecord.h"
#include "NewUserStatus.h"
#include "SchedulePasswords.h"

#include "DictionaryFile.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A complete record of a classic login, from which a test changes only the fields it is about.
LoginRecord classicRecord() {
    LoginRecord record;
    record.norvaneUser = "alice";
    record.norvanePassword = "secret";
    record.storageUser = "alice_c";
    record.storagePassword = "pw2";
    record.emailID = "a@x.com";
    record.storageServer = "store2.example.test";
    record.userAtServer = "alice_c@localhost::tessary";
    record.sslState = "YES";
    record.quota = "5368709120";
    record.quotaServer = "quota5.example.test";
    // A chain in which each value is the next key: storage user, main server, storage server,
    // quota server. A reader of the file can follow it from the user name alone.
    record.serverEntries = {{"alice_c", "www5.example.test"},
                            {"www5.example.test", "store2.example.test"},
                            {"store2.example.test", "quota5.example.test"}};
    record.rememberDetails = true;
    record.connectOnLogin = true;
    return record;
}

class LoginRecordFiles : public testing::Test {
protected:
    // Must stay above the two paths, whose initialisers call it.
    TempRoot root;
    QString details = root.path("home/alice/.norvane/alice/LoginDetails.plist");
    QString last = root.path("home/alice/.norvane/LastLogin.plist");
};

TEST_F(LoginRecordFiles, BothFilesHoldTheKeysWithTheirTypesPrivately) {
    ASSERT_TRUE(classicRecord().write(details, last));
    for (const QString& path : {details, last}) {
        const QVariantMap stored = DictionaryFile(path).read();
        EXPECT_EQ(stored.value("NorvaneUsername"), "alice");
        EXPECT_EQ(stored.value("Username"), "alice_c");
        EXPECT_EQ(stored.value("TessaryUserName"), "alice_c");
        EXPECT_EQ(stored.value("EmailID"), "a@x.com");
        EXPECT_EQ(stored.value("isEmailID"), "YES");
        EXPECT_EQ(stored.value("alice_c"), "www5.example.test");
        EXPECT_EQ(stored.value("www5.example.test"), "store2.example.test");
        // The stored text must differ from the password and still decrypt to it, so neither plain
        // text nor a damaged value passes.
        EXPECT_NE(stored.value("NorvanePassword").toString(), "secret");
        EXPECT_EQ(tessaryExtension::decryptedString(stored.value("NorvanePassword").toString()), "secret");
        EXPECT_EQ(tessaryExtension::decryptedString(stored.value("Password").toString()), "pw2");
        EXPECT_EQ(stored.value("SSL"), "YES");
        EXPECT_EQ(stored.value("RememberDetails").typeId(), QMetaType::LongLong) << "a number, not a text";
        EXPECT_EQ(stored.value("ConnectOnLogin").typeId(), QMetaType::LongLong);
        EXPECT_EQ(stored.value("RememberDetails").toInt(), 1);
        // Written for Orka logins only, as the next test shows.
        EXPECT_FALSE(stored.contains("webServerName"));
        // Qt reports the owner's rights a second time as the current user's, so both pairs of
        // flags are needed to express mode 0600.
        EXPECT_EQ(QFileInfo(path).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The folder is checked too: group and others may neither list nor enter it.
        const QFileInfo folder(QFileInfo(path).path());
        EXPECT_EQ(folder.permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  0);
    }
}

TEST_F(LoginRecordFiles, AClassicLoginMergesAnOrkaLoginReplaces) {
    // Only the details file is seeded, yet Extra is expected in the last-login file as well: the
    // merged result is what goes into both.
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"New User", "NO"}, {"Extra", "kept"}}));
    ASSERT_TRUE(classicRecord().write(details, last));
    EXPECT_EQ(DictionaryFile(details).read().value("New User"), "NO");
    EXPECT_EQ(DictionaryFile(last).read().value("Extra"), "kept");

    // Starts from the classic record and so still has an address set, which makes its absence from
    // the files meaningful.
    LoginRecord orka = classicRecord();
    orka.orka = true;
    orka.webServerName = "web.example.test";
    // Here the server maps to itself, since one host takes both places in the chain.
    orka.serverEntries = {{"alice_c", "orka1.example.test"}, {"orka1.example.test", "orka1.example.test"}};
    ASSERT_TRUE(orka.write(details, last));
    for (const QString& path : {details, last}) {
        const QVariantMap stored = DictionaryFile(path).read();
        EXPECT_FALSE(stored.contains("New User"));
        EXPECT_FALSE(stored.contains("Extra"));
        EXPECT_FALSE(stored.contains("EmailID")) << "an Orka login records no address";
        EXPECT_EQ(stored.value("isEmailID"), "NO");
        EXPECT_EQ(stored.value("webServerName"), "web.example.test");
    }
}

// Sets the zone of the process for one test and restores the test program's.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The 1 overwrites an existing value, and tzset makes the C library read it again.
        setenv("TZ", zone, 1);
        tzset();
    }
    // Sets UTC outright and not the value found on entry, so scopes must not be nested.
    ~ZoneScope() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

struct StatusCase {
    const char* zone;
    const char* reply;
    // Empty for a reply that cannot be read, which is different from false, an account older than
    // the reference day.
    std::optional<bool> isNew;
};

// The reference is the start of 2010-06-24 in local time. Berlin is two hours ahead of UTC in
// June, so its limit is 22:00:00 UTC on the 23rd: 21:59:59 is old and 22:00:00 is new, the limit
// itself included. The same 23:30:00 is therefore new in Berlin and old in UTC. A word too many, a
// word too few or an impossible date gives no result.
TEST(NewUserStatus, TheDateIsUtcTheReferenceLocal) {
    for (const StatusCase& c : {StatusCase{"Europe/Berlin", "alice active 2010-06-23 23:30:00", true},
                                StatusCase{"UTC", "alice active 2010-06-23 23:30:00", false},
                                StatusCase{"Europe/Berlin", "alice active 2010-06-23 21:59:59", false},
                                StatusCase{"Europe/Berlin", "alice active 2010-06-23 22:00:00", true},
                                StatusCase{"UTC", "alice active 2010-06-24 00:00:00", true},
                                StatusCase{"UTC", "alice active 2009-01-01 10:00:00", false},
                                StatusCase{"UTC", "alice active 2010-06-24 00:00:00 x", std::nullopt},
                                StatusCase{"UTC", "alice 2010-06-24 00:00:00", std::nullopt},
                                StatusCase{"UTC", "alice active 2010-13-45 99:00:00", std::nullopt},
                                StatusCase{"UTC", "", std::nullopt}}) {
        // Lives for one round of the loop, so each case starts from the test program's zone.
        ZoneScope zone(c.zone);
        EXPECT_EQ(NewUserStatus::fromReply(c.reply), c.isNew) << c.zone << " " << c.reply;
    }
}

class StatusService : public AccountRequests {
public:
    QByteArray answer;
    int asked = 0;
    Reply accountDetails(const QString&, const QString&) override { return {}; }
    Reply emailAccounts(const QString&) override { return {}; }
    Reply userStatus(const QString& host, const QString&) override {
        ++asked;
        hosts << host;
        return {answer, false};
    }
    // The hosts in the order they were asked, to show where a request was really sent.
    QStringList hosts;
};

// The three steps as the login takes them, the request between them on its worker.
void determine(AccountRequests& service, AccountSession& session, const QString& details,
               const QString& mainServer, const QString& user) {
    // ask receives neither the session nor the file, which is what lets it run on a worker; the
    // steps before and after it touch both.
    if (!NewUserStatus::knownWithoutAsking(session, details))
        NewUserStatus::record(session, details, NewUserStatus::ask(service, mainServer, user));
}

TEST_F(LoginRecordFiles, TheStatusIsAskedOnlyWhenTheFileDoesNotKnow) {
    StatusService service;
    AccountSession session;
    determine(service, session, details, "www5.example.test", "alice_c");
    EXPECT_EQ(service.asked, 0) << "no login-details file, no check";

    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"Username", "alice_c"}}));
    // "five" is no date, so one call of determine costs two requests, sets the error mark and
    // leaves the file without an entry.
    service.answer = "alice active five";
    determine(service, session, details, "www5.example.test", "alice_c");
    EXPECT_EQ(service.asked, 2) << "a bad answer is asked once more";
    EXPECT_TRUE(session.mIsNewUserError);
    EXPECT_FALSE(DictionaryFile(details).read().contains("New User"));

    // The earlier error does not block a new try. The reply's line end is accepted, and the good
    // answer takes one request: 2 + 1 = 3.
    service.answer = "alice active 2011-03-14 09:30:00\n";
    determine(service, session, details, "www5.example.test", "alice_c");
    EXPECT_EQ(service.asked, 3);
    EXPECT_TRUE(session.mIsNewUser);
    EXPECT_EQ(DictionaryFile(details).read().value("New User"), "YES");
    // Recording adds its entry and keeps what was in the file.
    EXPECT_EQ(DictionaryFile(details).read().value("Username"), "alice_c");

    // A fresh session knows nothing yet, so the answer has to come from the file.
    AccountSession next;
    determine(service, next, details, "www5.example.test", "alice_c");
    EXPECT_EQ(service.asked, 3) << "a recorded new user is not asked again";
    EXPECT_TRUE(next.mIsNewUser);
}

// Brand B's main web host does not tell creation dates: its account web host is asked instead.
TEST_F(LoginRecordFiles, TheStatusOfBrandBsMainWebHostIsAskedOfTheAccountHost) {
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"Username", "alice_c"}}));
    StatusService service;
    service.answer = "alice active 2009-03-14 09:30:00";
    // Each round has a new session but the same file. The 2009 date means an old account, and the
    // second round asks again after it, unlike the recorded new user above.
    for (const char* mainServer : {"www.tessary.example", "www5.example.test"}) {
        AccountSession session;
        determine(service, session, details, mainServer, "alice_c");
    }
    EXPECT_EQ(service.hosts, QStringList({TSLocalizedString("AccountServiceHttpHost"), "www5.example.test"}));
}

// The password goes in encrypted, as the archive holds it, so the test below decrypts before it
// compares.
NorvaneScheduleItem job(const QString& user, const QString& password, int status) {
    NorvaneScheduleItem item;
    item.setUsername(user);
    item.setPassword(tessaryExtension::encryptedString(password));
    item.setStatus(status);
    return item;
}

TEST(SchedulePasswords, EveryJobOfTheUserGetsTheNewPassword) {
    TempRoot root;
    // The cases are a job to change, another user's job, a job with a status of its own, and one
    // that already has the new password.
    ASSERT_TRUE(SchedulesArchive::write({job("alice_c", "old", 0), job("bob", "old", 0),
                                         job("alice_c", "old", 3), job("alice_c", "new", 0)}));
    EXPECT_TRUE(SchedulePasswords::update("alice_c", "new"));
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    ASSERT_EQ(items.size(), 4);
    const QStringList expected = {"new", "old", "new", "new"};
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(tessaryExtension::decryptedString(items.at(i).password()), expected.at(i)) << i;
    EXPECT_EQ(items.at(2).status(), 3) << "the status the daemon wrote stays";
    // All of alice_c's jobs match by now, so update reports that it changed nothing.
    EXPECT_FALSE(SchedulePasswords::update("alice_c", "new")) << "matching passwords are not rewritten";
}

} // namespace
