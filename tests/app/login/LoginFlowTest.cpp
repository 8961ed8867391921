/*
 * Checks how a login turns the account service's answers into an outcome, a filled session and a
 * number of requests. Most tests build a Login, queue replies in its FakeAccountService, call run
 * and compare the LoginOutcome, the AccountSession and the log of what was asked. The fixture
 * tests near the end send the real requests to a local StandinWorld instead, so that escaping and
 * dropped connections take part. The attempts left are state of the flow: prepareWindow grants
 * three and a later login on the same flow gets one, so the order of these calls decides the
 * expected counts.
 */
#include "LoginFlow.h"
#include "NewUserStatus.h"
#include "ServiceAccountRequests.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// Answers from a queue (the last answer repeats) and records what was asked.
class FakeAccountService : public AccountRequests {
public:
    // Assigning a new list between two logins also discards whatever the earlier login left in it.
    QList<Reply> details;
    // Kept apart from details, so that the lookup of an address does not use up a reply meant for
    // the login itself.
    QList<Reply> emails;
    // One entry for each call, in call order, such as "details alice secret". Its size is the
    // request count the tests rely on, and its text shows which user and password were really
    // sent.
    QStringList asked;

    Reply accountDetails(const QString& user, const QString& password) override {
        asked << "details " + user + " " + password;
        return next(details);
    }
    Reply emailAccounts(const QString& address) override {
        asked << "email " + address;
        return next(emails);
    }
    // No queue stands behind this request. It returns a default reply, and a flow that sent one
    // would show up as an extra entry in asked.
    Reply userStatus(const QString& mainServer, const QString& user) override {
        asked << "status " + mainServer + " " + user;
        return {};
    }

private:
    // The queue comes by reference because taking a reply must shorten the test's own list. The
    // true in the second field of a reply stands for a transport error.
    static Reply next(QList<Reply>& queue) {
        // An empty queue answers with a transport error. Without this check first() would be
        // called on an empty list, which QList does not allow.
        if (queue.isEmpty())
            return {QByteArray(), true};
        // With an error and then an XML answer queued, the first call takes the error, and the
        // second and later calls all get the XML, because the last entry is read but not removed.
        return queue.size() > 1 ? queue.takeFirst() : queue.first();
    }
};

// Wraps attributes into a complete answer that arrived without a transport error. They are pasted
// in unescaped, so a caller must pass well-formed ones to get a document that parses.
AccountRequests::Reply xml(const QByteArray& attributes) {
    return {"<?xml version=\"1.0\"?><user " + attributes + "/>", false};
}

// The quota is 5 GiB in bytes (5 * 1024 * 1024 * 1024). The failing cases below are made by
// replacing exact pieces of this text, such as store2.example.test, so changing a value here means
// changing those replacements too; otherwise they would change nothing and the case would log in.
const QByteArray kClassic =
    "acctype=\"NORVANE\" accstat=\"A\" server1=\"www5.example.test\" "
    "server2=\"store2.example.test\" server5=\"quota5.example.test\" quota=\"5368709120\" "
    "plan=\"Personal\" mappeduser=\"alice_c\" mappedpassword=\"pw2\"";
// A complete answer of the other account kind. The table below damages cnfgstat and enctype one at
// a time, again by exact text, to show which combinations are accepted.
const QByteArray kOrka =
    "acctype=\"TSSYNC\" orkasrvrip=\"orka1.example.test\" orkawebsrvr=\"orkaweb1.example.test\" "
    "jspsrvr=\"www5.example.test\" quota=\"10737418240\" cnfgstat=\"SET\" enctype=\"DEFAULT\"";

// A flow in a freshly prepared window, with its own service and session, so that no test sees the
// attempts or the account of another.
struct Login {
    // The product name is the same for both brands, while the maintenance case in brand B expects
    // another name in its alert. The brand flag therefore matters to the texts as well as this
    // argument.
    explicit Login(bool brandA = true) : flow(service, session, brandA, "Norvane for Linux") {
        flow.prepareWindow();
    }
    // Passes empty remembered details, so an address typed as the user has to be looked up at the
    // service.
    LoginOutcome run(const QString& user = "alice", const QString& password = "secret") {
        return flow.validateUser(user, password, LoginDetails::Details());
    }

    // service and session must stay above flow: members are constructed in the order of
    // declaration, and the constructor hands both to flow.
    FakeAccountService service;
    AccountSession session;
    LoginFlow flow;
};

struct DetailsCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // A QByteArray and not a plain literal, because many cases are built by calling replace on a
    // copy of a good answer.
    QByteArray attributes;
    bool brandA;
    LoginOutcome::Kind kind;
    // An empty text means that no alert is expected, as in the cases that log in.
    const char* alert;
    const char* sessionLine;
};

// googletest finds this by argument-dependent lookup and uses it when it reports a case. Without
// it the report would show the raw bytes of the struct.
void PrintTo(const DetailsCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginFlowDetails : public testing::TestWithParam<DetailsCase> {};

TEST_P(LoginFlowDetails, EachAnswerGivesItsAlertAndSessionLine) {
    const DetailsCase& c = GetParam();
    Login login(c.brandA);
    login.service.details = {xml(c.attributes)};
    const LoginOutcome outcome = login.run();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.alert, QString(c.alert));
    EXPECT_EQ(outcome.sessionLine, QString(c.sessionLine));
    // The title is compared for failures only, since a login that succeeds has no alert to put it
    // on.
    if (!outcome.succeeded()) {
        EXPECT_EQ(outcome.alertTitle, "Login failed!");
    }
    // The window has three attempts, yet one request is enough: an answer that can be read is
    // final even if it refuses the login or holds a value that is not accepted.
    EXPECT_EQ(login.service.asked.size(), 1);
}

// The general alert. It covers refusals without a more exact text, well-formed answers with
// unacceptable values, and a service that gave no usable answer.
const char* const kInvalid = "Invalid username or password.";
// Goes with answers that yielded no usable account, whether nothing arrived or one attribute was
// bad.
const char* const kNoAnswerLine = "Login failed. Error: Invalid username or password.";
// Goes with a FAILURE message even where the reason is "no such user"; the brand A windows_user
// case is the one refusal in the table with its own line.
const char* const kRefusedLine = "Login failed. Error: password does not match";

// The cases run from refusals through account states to answers with one damaged value.
// failureBeforeState carries both FAILURE and the cancelled state and expects the refusal, which
// fixes the order of the two checks. orkaKeyNotChosenYet logs in without enctype, while a key
// marked SET needs one that matches exactly: "default" in lower case is refused. A server may
// carry a port, as in classicOtherBrand, but not a path, and a storage user may be neither a/b nor
// "..".
INSTANTIATE_TEST_SUITE_P(
    Table, LoginFlowDetails,
    testing::Values(
        DetailsCase{"wrongPassword", "message=\"FAILURE\" desc=\"passwords do not match\"", true,
                    LoginOutcome::Kind::Failed, "Password does not match.", kRefusedLine},
        DetailsCase{"otherFailure", "message=\"FAILURE\" desc=\"no such user\"", true,
                    LoginOutcome::Kind::Failed, kInvalid, kRefusedLine},
        DetailsCase{"failureBeforeState", "message=\"FAILURE\" accstat=\"C\"", true,
                    LoginOutcome::Kind::Failed, kInvalid, kRefusedLine},
        DetailsCase{
            "windowsAccount", "message=\"FAILURE\" desc=\"windows_user\"", true, LoginOutcome::Kind::Failed,
            "This account has been created prior to 11-23-2011. In order to have inter-operable account "
            "between Windows and Mac, sign up for a new Norvane account.",
            "Login failed. Error: 'alice' account has been created prior to 11-23-2011. In order to have "
            "inter-operable account between Windows and Mac, sign up for a new Norvane account."},
        DetailsCase{"windowsAccountBrandB", "message=\"FAILURE\" desc=\"windows_user\"", false,
                    LoginOutcome::Kind::Failed, kInvalid, kRefusedLine},
        DetailsCase{"cancelled", "accstat=\"C\" acctype=\"NORVANE\"", true, LoginOutcome::Kind::Failed,
                    "Unable to connect to Norvane for Linux. Reason: account has been canceled",
                    "Login failed. Error: account has been canceled"},
        DetailsCase{"expired", "accstat=\"E\"", true, LoginOutcome::Kind::Failed,
                    "Unable to connect to Norvane for Linux.\nReason: Account has expired",
                    "Login failed. Error: account has expired"},
        DetailsCase{
            "maintenance", "accstat=\"M\"", false, LoginOutcome::Kind::Failed,
            "Unable to connect to Tessary for Linux.\nReason: Your account is under maintenance. Try later.",
            "Your account is under maintenance."},
        DetailsCase{"unknownKind", "accstat=\"A\" acctype=\"FUTURE\"", true, LoginOutcome::Kind::Failed,
                    kInvalid, kNoAnswerLine},
        DetailsCase{"noKind", "accstat=\"A\"", true, LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"classic", kClassic, true, LoginOutcome::Kind::Classic, "", ""},
        DetailsCase{"classicOtherBrand",
                    "acctype=\"TSWIN\" server1=\"www5.example.test\" server2=\"store2.example.test\" "
                    "server5=\"quota5.example.test:8443\" quota=\"1024\"",
                    false, LoginOutcome::Kind::Classic, "", ""},
        DetailsCase{"orka", kOrka, true, LoginOutcome::Kind::Orka, "", ""},
        DetailsCase{"orkaKeyNotChosenYet",
                    QByteArray(kOrka).replace("cnfgstat=\"SET\" enctype=\"DEFAULT\"", "cnfgstat=\"NOTSET\""),
                    true, LoginOutcome::Kind::Orka, "", ""},
        DetailsCase{"orkaNoKeyState", QByteArray(kOrka).replace("cnfgstat=\"SET\"", ""), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"orkaUnknownKeyState", QByteArray(kOrka).replace("\"SET\"", "\"MAYBE\""), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"orkaKeySetWithoutType", QByteArray(kOrka).replace("enctype=\"DEFAULT\"", ""), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"orkaUnknownKeyType", QByteArray(kOrka).replace("\"DEFAULT\"", "\"default\""), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"serverNotAHost", QByteArray(kClassic).replace("store2.example.test", "store2/../x"),
                    true, LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"quotaNotANumber", QByteArray(kClassic).replace("5368709120", "lots"), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"negativeQuota", QByteArray(kClassic).replace("5368709120", "-5"), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"storageUserWithSlash", QByteArray(kClassic).replace("alice_c", "a/b"), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine},
        DetailsCase{"storageUserParent", QByteArray(kClassic).replace("alice_c", ".."), true,
                    LoginOutcome::Kind::Failed, kInvalid, kNoAnswerLine}),
    [](const testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.name); });

// The counts add up over one flow: three requests in the fresh window, one more for the second
// login makes 4, and three more after prepareWindow make 7.
TEST(LoginFlow, UnusableAnswersAreAskedThreeTimesInAFreshWindowAndOnceLater) {
    // Covers a transport error, an empty body, a web page, XML cut off in the middle, and binary
    // data. The last one needs its length of 8 (two zero bytes and six letters), because
    // QByteArray would otherwise stop at the first zero byte and repeat the empty case.
    const QList<AccountRequests::Reply> unusable = {{QByteArray(), true},
                                                    {QByteArray(), false},
                                                    {"<html><body>Server error</body></html>", false},
                                                    {"<?xml version=\"1.0\"?><user acctype=\"NORV", false},
                                                    {QByteArray("\0\0binary", 8), false}};
    for (const AccountRequests::Reply& reply : unusable) {
        Login login;
        // A single reply repeats, so each of the seven requests meets the same unusable answer.
        login.service.details = {reply};
        LoginOutcome outcome = login.run();
        EXPECT_EQ(outcome.alert, kInvalid) << reply.body.left(40).toStdString();
        EXPECT_EQ(outcome.sessionLine, kNoAnswerLine);
        EXPECT_EQ(login.service.asked.size(), 3) << reply.body.left(40).toStdString();
        outcome = login.run();
        EXPECT_EQ(login.service.asked.size(), 4) << "a later login in the same window asks once";
        // Without this call the next login would have one attempt and the total would be 5.
        login.flow.prepareWindow();
        login.run();
        EXPECT_EQ(login.service.asked.size(), 7) << "a prepared window gives three attempts again";
    }
}

// The first login uses two of its three attempts: the error, then the answer.
TEST(LoginFlow, ATransportErrorThenAnAnswerLogsIn) {
    Login login;
    login.service.details = {{QByteArray(), true}, xml(kClassic)};
    EXPECT_EQ(login.run().kind, LoginOutcome::Kind::Classic);
    EXPECT_EQ(login.service.asked.size(), 2);
    // The same two replies now fail, because the single attempt meets the error and the good
    // answer behind it is never asked for.
    login.service.details = {{QByteArray(), true}, xml(kClassic)};
    EXPECT_EQ(login.run().kind, LoginOutcome::Kind::Failed) << "after an answer a login has one attempt";
}

// Two accounts are kept apart here: the name and password typed in, and the mapped ones from the
// answer, which become guserName and gPasswordString for storage.
TEST(LoginFlow, ClassicAnswersFillTheSession) {
    Login login;
    login.service.details = {xml(kClassic)};
    ASSERT_TRUE(login.run("alice", "secret").succeeded());
    const AccountSession& s = login.session;
    EXPECT_EQ(s.gNorvaneUserName, "alice");
    EXPECT_EQ(s.gNorvanePassword, "secret");
    EXPECT_EQ(s.guserName, "alice_c");
    EXPECT_EQ(s.gPasswordString, "pw2");
    EXPECT_EQ(s.gNorvaneQuota, "5368709120");
    EXPECT_EQ(s.gMainServerName, "www5.example.test");
    EXPECT_EQ(s.gServerName, "store2.example.test");
    EXPECT_EQ(s.gQuotaServerName, "quota5.example.test");
    // server5 fills both this name and the quota server's.
    EXPECT_EQ(s.gWebDAVServerName, "quota5.example.test");
    EXPECT_FALSE(s.mIsOrkaUser);
    EXPECT_TRUE(login.flow.rsyncUser());

    // This answer has no mappeduser or mappedpassword, so the typed name and password serve for
    // storage too. Its quota is in kilobytes: 2048 * 1024 = 2097152.
    Login other(false);
    other.service.details = {xml("acctype=\"TSWIN\" server1=\"m.example.test\" server2=\"s.example.test\" "
                                 "server5=\"q.example.test\" quota=\"2048\"")};
    ASSERT_TRUE(other.run("bob", "pw").succeeded());
    EXPECT_EQ(other.session.guserName, "bob");
    EXPECT_EQ(other.session.gPasswordString, "pw");
    EXPECT_EQ(other.session.gNorvaneQuota, "2097152") << "kilobytes become bytes";
}

// The session still holds alice's servers and names when bob logs in. An answer of unknown kind
// must fail on its own and not pass because of those leftovers.
TEST(LoginFlow, AnUnknownKindAfterAnotherAccountIsRefused) {
    Login login;
    login.service.details = {xml(kClassic)};
    ASSERT_TRUE(login.run("alice", "secret").succeeded());
    login.flow.prepareWindow();
    login.service.details = {xml("accstat=\"A\" acctype=\"FUTURE\"")};
    const LoginOutcome outcome = login.run("bob", "other");
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.alert, kInvalid);
}

struct PasswordCase {
    bool brandA;
    // In brand B a host starting with www keeps 8 characters in these cases and the other host
    // keeps 16; brand A keeps the whole password for the same www host.
    const char* mainServer;
    const char* kept;
};

TEST(LoginFlow, BrandBCutsTheAccountPasswordByServerKind) {
    // Twenty different letters, longer than both cuts, so the kept text shows exactly where it was
    // cut.
    const QString password = "abcdefghijklmnopqrst";
    for (const PasswordCase& c : {PasswordCase{false, "www.example.test", "abcdefgh"},
                                  PasswordCase{false, "main.example.test", "abcdefghijklmnop"},
                                  PasswordCase{true, "www.example.test", "abcdefghijklmnopqrst"}}) {
        Login login(c.brandA);
        login.service.details = {xml(QByteArray("acctype=\"TSWIN\" server2=\"s.example.test\" "
                                                "server5=\"q.example.test\" quota=\"1\" server1=\"") +
                                     c.mainServer + "\"")};
        ASSERT_TRUE(login.run("bob", password).succeeded());
        EXPECT_EQ(login.session.gNorvanePassword, c.kept) << c.mainServer;
        // The cut depends on server1, which is known only from the answer, so it applies to the
        // session's copy and not to the request.
        EXPECT_EQ(login.service.asked.first(), "details bob " + password)
            << "the service gets the whole password";
    }
}

struct FieldCase {
    // QString and not a plain literal, since one case is 10000 letters long and another has a zero
    // character in the middle.
    QString user;
    QString password;
    // A null pointer stands for the general "Enter a valid" text, which most malformed names
    // share.
    const char* alert;
};

TEST(LoginFlow, FieldChecksRefuseBeforeAnyRequest) {
    const QString valid = "Enter a valid Norvane for Linux Username or email address";
    // A single space counts as an empty name and gets the "Enter your" text. Malformed addresses,
    // an overlong name and control characters inside a name get the general one.
    for (const FieldCase& c :
         {FieldCase{"", "pw", "Enter your Norvane for Linux Username or email address"},
          FieldCase{" ", "pw", "Enter your Norvane for Linux Username or email address"},
          FieldCase{"alice", "", "Enter the Password"}, FieldCase{"a@@b.com", "pw", nullptr},
          FieldCase{"@", "pw", nullptr}, FieldCase{QString(10000, 'a'), "pw", nullptr},
          FieldCase{"ali\tce", "pw", nullptr}, FieldCase{QString("ali") + QChar(0) + "ce", "pw", nullptr}}) {
        Login login;
        // The result is empty when the fields are acceptable, so the refusal has to be checked for
        // a value before it is read.
        const std::optional<LoginOutcome> refusal = login.flow.checkFields(c.user, c.password);
        ASSERT_TRUE(refusal.has_value()) << c.user.left(20).toStdString();
        EXPECT_EQ(refusal->alert, c.alert ? QString(c.alert) : valid) << c.user.left(20).toStdString();
        EXPECT_EQ(refusal->alertTitle, "Login failed!");
    }
    // The counterpart to the refusals: an ordinary name and password pass.
    Login login;
    EXPECT_FALSE(login.flow.checkFields("alice", "pw").has_value());
}

TEST(LoginFlow, BrandAEmailLogins) {
    Login login;
    // The line end must be stripped from the name, or the details request below would not read
    // exactly "details alice secret".
    login.service.emails = {{"alice\r\n", false}};
    login.service.details = {xml(kClassic)};
    LoginOutcome outcome = login.run("a_b-c@x.com", "secret");
    EXPECT_EQ(outcome.kind, LoginOutcome::Kind::Classic);
    EXPECT_EQ(outcome.emailID, "a_b-c@x.com");
    EXPECT_EQ(outcome.userField, "alice");
    EXPECT_TRUE(login.flow.emailBasedLogin());
    EXPECT_EQ(login.service.asked, QStringList({"email a_b-c@x.com", "details alice secret"}));

    // A plus sign is refused before anything is asked. This refusal comes from validateUser and
    // carries the product name as its title, unlike the "Login failed!" of checkFields.
    Login plus;
    outcome = plus.run("user+tag@x.com", "secret");
    EXPECT_EQ(outcome.alert, "Enter a valid Norvane for Linux Username or email address");
    EXPECT_EQ(outcome.alertTitle, "Norvane for Linux");
    EXPECT_TRUE(plus.service.asked.isEmpty());

    // "Not found" has a space in it and must not be split into two accounts named Not and found.
    // The one request is the lookup; no details request follows.
    Login unknown;
    unknown.service.emails = {{"Not found\n", false}};
    outcome = unknown.run("a@x.com", "secret");
    EXPECT_TRUE(outcome.alert.startsWith("Unable to connect to Norvane, make sure"))
        << outcome.alert.toStdString();
    EXPECT_EQ(unknown.service.asked.size(), 1);

    // The double space and the trailing one must not produce empty names: exactly two accounts are
    // offered.
    Login several;
    several.service.emails = {{"alice  bob ", false}};
    outcome = several.run("a@x.com", "secret");
    EXPECT_EQ(outcome.kind, LoginOutcome::Kind::ChooseAccount);
    EXPECT_EQ(outcome.accounts, QStringList({"alice", "bob"}));
    several.service.details = {xml(kClassic)};
    // Second half of a login that stopped at ChooseAccount: it takes the chosen name and the
    // password again and sends the details request.
    outcome = several.flow.continueWithAccount("bob", "secret");
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_TRUE(outcome.emailID.isEmpty()) << "an address of several accounts is not recorded";
    EXPECT_FALSE(several.flow.emailBasedLogin());
}

TEST(LoginFlow, OddEmailAnswersNeverCrash) {
    QByteArray hundreds;
    for (int i = 0; i < 500; ++i)
        hundreds += "user" + QByteArray::number(i) + ' ';
    // One name of a megabyte, line ends only, a blank line between names, 500 names, and nothing
    // at all. No exact outcome is fixed for these, just two rules: a choice offers more than one
    // account, and a failure says something.
    for (const QByteArray& answer : {QByteArray(1 << 20, 'x'), QByteArray("\n\n\r\n"),
                                     QByteArray("alice\n\nbob\n"), hundreds, QByteArray()}) {
        Login login;
        // The empty answer is also marked as a transport error, the others as received.
        login.service.emails = {{answer, answer.isEmpty()}};
        login.service.details = {xml(kClassic)};
        const LoginOutcome outcome = login.run("a@x.com", "secret");
        if (outcome.kind == LoginOutcome::Kind::ChooseAccount) {
            EXPECT_GT(outcome.accounts.size(), 1);
        } else if (!outcome.succeeded()) {
            EXPECT_FALSE(outcome.alert.isEmpty());
        }
    }
}

TEST(LoginFlow, BrandBEmailLogins) {
    // Exactly one of alertStart and account is set, and that decides which branch below checks the
    // case.
    struct Case {
        QByteArray answer;
        const char* alertStart;
        const char* account;
    };
    // Brand B offers no choice among several accounts: the service's "too many rows" error becomes
    // an alert and the login ends there.
    for (const Case& c : {Case{"", "Unable to connect to Norvane, make sure", nullptr},
                          Case{"ERROR: too many rows\n", "There are multiple accounts", nullptr},
                          Case{"bob\n", nullptr, "bob"}}) {
        Login login(false);
        login.service.emails = {{c.answer, false}};
        login.service.details = {
            xml("acctype=\"TSWIN\" server1=\"m.example.test\" server2=\"s.example.test\" "
                "server5=\"q.example.test\" quota=\"1\"")};
        const LoginOutcome outcome = login.run("b@x.com", "pw");
        if (c.alertStart) {
            EXPECT_TRUE(outcome.alert.startsWith(c.alertStart)) << outcome.alert.toStdString();
            // The lookup is the only request; a failed lookup must not lead to a login attempt.
            EXPECT_EQ(login.service.asked.size(), 1);
        } else {
            EXPECT_TRUE(outcome.succeeded());
            EXPECT_EQ(outcome.userField, c.account);
            EXPECT_EQ(outcome.emailID, "b@x.com");
        }
    }
    Login invalid(false);
    EXPECT_EQ(invalid.run("b+c@x.com", "pw").alert, "Enter a valid Tessary Username or email address");
}

TEST(LoginFlow, TheLastLoginAnswersForARememberedAddress) {
    Login login;
    login.service.details = {xml(kClassic)};
    // The remembered details use the address itself as the key of the account name, with isEmailID
    // marking that the last login was by address.
    const LoginDetails::Details last(QVariantMap{{"isEmailID", "YES"}, {"a@x.com", "alice"}});
    const LoginOutcome outcome = login.flow.validateUser("a@x.com", "secret", last);
    EXPECT_TRUE(outcome.succeeded());
    // No "email" entry: the name alice came from the remembered details, which saves the lookup.
    EXPECT_EQ(login.service.asked, QStringList({"details alice secret"}));
}

// The real requests against the account service's stand-in, over verified TLS.
class LoginFlowService : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its service.
        ASSERT_TRUE(world.started());
    }
    // Each call makes a new flow in a fresh window, but the session belongs to the fixture and is
    // shared by the calls of one test.
    LoginOutcome logIn(const QString& user, const QString& password) {
        ServiceAccountRequests requests(true);
        LoginFlow flow(requests, session, true, "Norvane for Linux");
        flow.prepareWindow();
        return flow.validateUser(user, password, LoginDetails::Details());
    }

    StandinWorld world;
    AccountSession session;
};

TEST_F(LoginFlowService, AServiceUserWithQueryCharactersLogsIn) {
    // Stored under the storage name alice, while the service knows the same account as a+b&c. The
    // session must end up with the storage name and password.
    QVariantMap account = world.classicAccount("store&pw");
    account.insert("serviceUser", "a+b&c");
    // Each of these characters has a meaning in a query string: unescaped, & would end the value,
    // # would end the query and + could be read as a space.
    account.insert("servicePassword", "p&#+%=");
    world.putAccount("alice", account);
    const LoginOutcome outcome = logIn("a+b&c", "p&#+%=");
    EXPECT_EQ(outcome.kind, LoginOutcome::Kind::Classic) << outcome.alert.toStdString();
    EXPECT_EQ(session.guserName, "alice");
    EXPECT_EQ(session.gPasswordString, "store&pw");
    // Leaving out just the last character must fail, which shows that the password is compared up
    // to its end.
    EXPECT_EQ(logIn("a+b&c", "p&#+%").alert, "Password does not match.");
}

TEST_F(LoginFlowService, TheServicesStatesGiveTheirAlerts) {
    struct Case {
        const char* state;
        const char* alert;
    };
    for (const Case& c :
         {Case{"cancelled", "Unable to connect to Norvane for Linux. Reason: account has been canceled"},
          Case{"expired", "Unable to connect to Norvane for Linux.\nReason: Account has expired"}}) {
        QVariantMap account = world.classicAccount("pw");
        account.insert("state", c.state);
        world.putAccount("carol", account);
        EXPECT_EQ(logIn("carol", "pw").alert, c.alert);
    }
}

TEST_F(LoginFlowService, AnAddressResolvesToItsAccount) {
    QVariantMap account = world.classicAccount("store-pw");
    account.insert("serviceUser", "alice");
    account.insert("servicePassword", "secret");
    account.insert("email", "a_b-c@x.com");
    world.putAccount("alice_c", account);
    const LoginOutcome outcome = logIn("a_b-c@x.com", "secret");
    EXPECT_EQ(outcome.kind, LoginOutcome::Kind::Classic) << outcome.alert.toStdString();
    // The lookup yields the service's user name, not the storage name alice_c that the account is
    // stored under.
    EXPECT_EQ(outcome.userField, "alice");
    EXPECT_EQ(outcome.emailID, "a_b-c@x.com");
    EXPECT_TRUE(logIn("nobody@x.com", "secret").alert.startsWith("Unable to connect to Norvane, make sure"));
}

TEST_F(LoginFlowService, TheUserStatusComesFromTheMainServer) {
    QVariantMap account = world.classicAccount("pw");
    // Half an hour before 2010-06-24 in UTC. The expected result relies on the test process
    // running in that zone, because the reference day is taken in local time.
    account.insert("created", "2010-06-23 23:30:00");
    world.putAccount("bob", account);
    ServiceAccountRequests requests(true);
    const QString mainServer = QString("127.0.0.1:%1").arg(world.httpPort());
    // An unreadable reply would give an empty optional, which does not equal false, so this also
    // proves that the date was understood.
    EXPECT_EQ(NewUserStatus::fromReply(requests.userStatus(mainServer, "bob").body.trimmed()), false)
        << "before the reference day in UTC";
}

// Counts the account-details requests the flow sends through the real requests.
class CountedRequests : public AccountRequests {
public:
    // Keeps a reference and owns nothing, so the wrapped requests must outlive this object.
    explicit CountedRequests(AccountRequests& requests) : mRequests(requests) {}
    // Counts calls made by the flow, before the real request runs, so a failed connection counts
    // as well.
    int details = 0;

    Reply accountDetails(const QString& user, const QString& password) override {
        ++details;
        return mRequests.accountDetails(user, password);
    }
    Reply emailAccounts(const QString& address) override { return mRequests.emailAccounts(address); }
    Reply userStatus(const QString& mainServer, const QString& user) override {
        return mRequests.userStatus(mainServer, user);
    }

private:
    AccountRequests& mRequests;
};

// Each request meets a connection the service closes at once: a fresh window tries three times,
// a later login in it once, and a login after the service is back logs in.
TEST_F(LoginFlowService, ThreeTransportErrorsGiveThreeRequestsAndTheAlertALaterLoginOne) {
    world.putAccount("dave", world.classicAccount("pw"));
    // Four drops: three for the first login and one for the second, which leaves none for the
    // third.
    setConnectionsToDrop(world.storage(), 4);
    ServiceAccountRequests requests(true);
    CountedRequests counted(requests);
    LoginFlow flow(counted, session, true, "Norvane for Linux");
    flow.prepareWindow();
    LoginOutcome outcome = flow.validateUser("dave", "pw", LoginDetails::Details());
    EXPECT_EQ(outcome.alert, kInvalid);
    EXPECT_EQ(outcome.sessionLine, kNoAnswerLine);
    EXPECT_EQ(counted.details, 3);
    // 4 - 3 = 1. A lower number would mean that connections were retried beneath the flow's own
    // attempts.
    EXPECT_EQ(connectionsToDrop(world.storage()), 1) << "one connection for each request";

    outcome = flow.validateUser("dave", "pw", LoginDetails::Details());
    EXPECT_EQ(outcome.alert, kInvalid);
    EXPECT_EQ(counted.details, 4);
    EXPECT_EQ(connectionsToDrop(world.storage()), 0);

    // Still a single attempt, but no drop is left, so it reaches the service and succeeds.
    outcome = flow.validateUser("dave", "pw", LoginDetails::Details());
    EXPECT_EQ(outcome.kind, LoginOutcome::Kind::Classic) << outcome.alert.toStdString();
    EXPECT_EQ(counted.details, 5);
}

} // namespace
