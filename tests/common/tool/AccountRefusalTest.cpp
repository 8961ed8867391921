/*
 * Checks how the transfer tool's error text is mapped to a kind of account refusal, which message
 * belongs to each kind, and what handling a refusal does to the stored state. A cancelled or
 * expired account loses its scheduled jobs, while all three kinds take the login off the list of
 * logged-in users. Jobs are matched by the storage user (ann-s) and logins by the user name (ann),
 * which is why the handler is given both.
 */
#include "AccountRefusal.h"
#include "LoggedInUserList.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

// The destination serves as a label here, so that several jobs of one user can be told apart.
NorvaneScheduleItem itemOf(const QString& storageUser, const QString& name) {
    NorvaneScheduleItem item;
    item.setUsername(storageUser);
    item.setDestination(name);
    return item;
}

QStringList namesOf(const QList<NorvaneScheduleItem>& items) {
    QStringList names;
    for (const NorvaneScheduleItem& item : items)
        names << item.destination();
    return names;
}

} // namespace

TEST(AccountRefusal, TheToolsTextNamesTheRefusalAndItsMessage) {
    struct Case {
        const char* text;
        AccountRefusal::Kind kind;
        const char* message;
    };
    // The first text goes on after the refusal, so the phrase has to be found inside a longer
    // output. The tool writes "cancelled" and the message "canceled"; the two spellings must not
    // be aligned. A plain connection error is no refusal and gives an empty message.
    const Case cases[] = {
        {"@ERROR: account has been cancelled\nrsync error: (code 5)", AccountRefusal::Kind::Cancelled,
         "Unable to connect to the server.\nReason: account 'ann' has been canceled"},
        {"@ERROR: account has been expired", AccountRefusal::Kind::Expired,
         "Unable to connect to the server.\nReason: account 'ann' has been expired"},
        {"@ERROR: password mismatch", AccountRefusal::Kind::PasswordMismatch,
         "Unable to login to account 'ann'.\nReason: password mismatch"},
        {"nvorka error: error in socket IO (code 10)", AccountRefusal::Kind::None, ""},
    };
    TempRoot root;
    for (const Case& c : cases) {
        EXPECT_EQ(AccountRefusal::of(c.text), c.kind) << c.text;
        EXPECT_EQ(AccountRefusal::message(c.kind, "ann"), c.message) << c.text;
    }
}

// Jobs of the refused account stand next to each other and at the ends of the list: a removal
// that steps on after each removed job would leave every second one.
TEST(AccountRefusal, ACancelledOrExpiredAccountLosesEveryJobAndAnyRefusalItsLogin) {
    struct Case {
        const char* name;
        AccountRefusal::Kind kind;
        QStringList jobsLeft;
    };
    // A password mismatch keeps all seven jobs in their stored order; only the login goes.
    const Case cases[] = {
        {"cancelled", AccountRefusal::Kind::Cancelled, {"bob 1", "bob 2"}},
        {"expired", AccountRefusal::Kind::Expired, {"bob 1", "bob 2"}},
        {"password mismatch",
         AccountRefusal::Kind::PasswordMismatch,
         {"ann 1", "ann 2", "bob 1", "ann 3", "ann 4", "bob 2", "ann 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so that the login list starts out empty.
        TempRoot root;
        ASSERT_TRUE(SchedulesArchive::write({itemOf("ann-s", "ann 1"), itemOf("ann-s", "ann 2"),
                                             itemOf("bob-s", "bob 1"), itemOf("ann-s", "ann 3"),
                                             itemOf("ann-s", "ann 4"), itemOf("bob-s", "bob 2"),
                                             itemOf("ann-s", "ann 5")}));
        const QString loggedIn = root.path("LoggedInUsers.txt");
        const LoggedInUserList list(loggedIn);
        ASSERT_TRUE(list.add("bob"));
        ASSERT_TRUE(list.add("ann"));

        EXPECT_TRUE(AccountRefusal::handleCancelAccount(c.kind, "ann-s", "ann", loggedIn).isEmpty());
        EXPECT_EQ(namesOf(SchedulesArchive::read()), c.jobsLeft);
        // Bob was added first and has to stay: only the named login is removed.
        EXPECT_EQ(list.names(), QStringList{"bob"});
    }
}
