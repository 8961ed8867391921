/*
 * Checks the decisions around the choice of an encryption key without opening a window: which
 * complaint the two key fields earn, which step the OK leads to, and which servers the login's
 * words name. Whatever a decision depends on is passed in as a value, so each test is mainly a
 * table of inputs and expected results walked by one loop. The name of a case is added to a failed
 * check, as the loop's line alone would not tell which row failed.
 */
#include "KeyChoice.h"

#include "QtPrinters.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

using Option = KeyChoice::Option;
using Step = KeyChoice::Step;

struct FieldCase {
    const char* name;
    QString key;
    QString confirmation;
    // Empty: accepted.
    QString problem;
};

TEST(KeyChoice, TheKeyFieldsAreCheckedInTheOrderTheUserReadsThem) {
    // A four-byte UTF-8 sequence becomes two UTF-16 units in a QString. Two of these emoji
    // therefore reach the minimum of 4, while one with a letter stops at 3.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91");
    // An empty field is reported ahead of a difference: the first two cases also differ, yet they
    // ask for the missing entry. The length limits are inclusive at both ends, 4 and 255.
    const QList<FieldCase> cases = {
        {"no key", "", "abcd", "Enter private encryption key"},
        {"no confirmation", "abcd", "", "Confirm private encryption key"},
        {"they differ", "abcd", "abce", "Encryption key and Confirm encryption key must be the same"},
        {"they differ only in case", "abcd", "ABCD",
         "Encryption key and Confirm encryption key must be the same"},
        {"3 characters", "abc", "abc", "Encryption key must contain 4 or more characters"},
        {"4 characters", "abcd", "abcd", ""},
        {"255 characters", QString(255, 'k'), QString(255, 'k'), ""},
        {"256 characters", QString(256, 'k'), QString(256, 'k'),
         "Encryption key can contain upto 255 characters"},
        // An emoji counts as two, as the key's length is counted on every platform.
        {"two emoji are 4", emoji + emoji, emoji + emoji, ""},
        {"one emoji and a letter are 3", emoji + "a", emoji + "a",
         "Encryption key must contain 4 or more characters"},
    };
    for (const FieldCase& test : cases) {
        const std::optional<QString> problem = KeyChoice::fieldProblem(test.key, test.confirmation);
        // An accepted pair gives no value, which reads as an empty string here and so matches a
        // case without a problem.
        EXPECT_EQ(problem.value_or(QString()), test.problem) << test.name;
    }
}

struct ConfirmCase {
    const char* name;
    // Filled by position: the chosen option, then whether the account has the default key, whether
    // a key was set before this login, whether one was configured in this login, and whether the
    // server is the local one. Two flags swapped by mistake would still compile.
    KeyChoice::State state;
    QString key;
    Step step;
    QString alert;
};

TEST(KeyChoice, TheOkOfTheKeyWindowFollowsTheDecisionTable) {
    const QString refusedDefault = "Failed to proceed with the default encryption.\nYou have already set "
                                   "private encryption key for this "
                                   "account. Enter appropriate private encryption key to proceed.";
    // A refused field comes first, even when a key is already set. Otherwise an account with
    // nothing configured goes to Configure and a configured one to Succeed, with two exceptions.
    // Custom on a default-key account gives RecordDefault, and Default after a private key was
    // configured in this login goes back to Custom with an alert. With the key set before this
    // login instead, the same choice of Default succeeds. The Default cases pass an empty key, so
    // the field rules do not apply to them.
    const QList<ConfirmCase> cases = {
        {"custom, field refused: the window stays",
         {Option::Custom, false, true, false, false},
         "abc",
         Step::Alert,
         "Encryption key must contain 4 or more characters"},
        {"custom, not yet configured: configure first",
         {Option::Custom, false, false, false, false},
         "abcd",
         Step::Configure,
         ""},
        {"default, not yet configured: configure first",
         {Option::Default, false, false, false, false},
         "",
         Step::Configure,
         ""},
        {"custom, configured in this login",
         {Option::Custom, false, false, true, false},
         "abcd",
         Step::Succeed,
         ""},
        {"custom, key set before", {Option::Custom, false, true, false, false}, "abcd", Step::Succeed, ""},
        {"custom on a default-key account, key set before",
         {Option::Custom, true, true, false, false},
         "abcd",
         Step::RecordDefault,
         ""},
        {"default after a private key was configured in this login",
         {Option::Default, false, false, true, false},
         "",
         Step::SelectCustom,
         refusedDefault},
        {"default while the key was set before this login",
         {Option::Default, false, true, false, false},
         "",
         Step::Succeed,
         ""},
        {"default on a default-key account configured now",
         {Option::Default, true, false, true, false},
         "",
         Step::Succeed,
         ""},
        {"the local server counts as configured",
         {Option::Custom, false, false, false, true},
         "abcd",
         Step::Succeed,
         ""},
    };
    for (const ConfirmCase& test : cases) {
        // The key is its own confirmation, so no refusal in this table can come from a difference
        // between the two.
        const KeyChoice::Decision decision = KeyChoice::confirm(test.state, test.key, test.key);
        EXPECT_EQ(decision.step, test.step) << test.name;
        EXPECT_EQ(decision.alert, test.alert) << test.name;
    }
    // The local server once more, for the flag in the result: the decision reports the key as
    // configured although the state passed in said that it was not.
    const KeyChoice::Decision local =
        KeyChoice::confirm({Option::Custom, false, false, false, true}, "abcd", "abcd");
    EXPECT_TRUE(local.encKeyConfigured);
}

struct ServerCase {
    const char* name;
    KeyChoice::ServerEntries entries;
    QString text;
};

TEST(KeyChoice, TheServerWordsComeFromTheLoginDetailsOrTheStorageServer) {
    // A missing second entry and an empty one are treated differently: the missing one repeats the
    // first entry, the empty one gives way to the storage server. Without a first entry the second
    // is ignored, and the storage server takes both places.
    const QList<ServerCase> cases = {
        {"both entries",
         {QString("www5.test"), QString("store.test")},
         "www5.test store.test server3 server4"},
        {"no first entry", {std::nullopt, QString("ignored")}, "orka1.test orka1.test server3 server4"},
        {"no second entry", {QString("www5.test"), std::nullopt}, "www5.test www5.test server3 server4"},
        {"an empty second entry",
         {QString("www5.test"), QString("")},
         "www5.test orka1.test server3 server4"},
    };
    for (const ServerCase& test : cases)
        EXPECT_EQ(KeyChoice::serverText(test.entries, "orka1.test"), test.text) << test.name;

    EXPECT_EQ(KeyChoice::serverWords("a b server3 server4"), (QStringList{"a", "b", "server3", "server4"}));
    // Neither an empty text nor the five-word one below yields a partial list; the result has no
    // value, so a caller has to test it before taking a word.
    EXPECT_FALSE(KeyChoice::serverWords("").has_value());
    EXPECT_FALSE(KeyChoice::serverWords("x username too long y").has_value());
}

struct FirstWordCase {
    const char* name;
    QString firstWord;
    QString webServerName;
    QString webStorage;
    QString quota;
};

// The session's servers before the word: those the account details named.
TEST(KeyChoice, TheFirstServerWordNamesTheWebStorageAndQuotaServers) {
    const TempRoot root;
    const ServiceHosts::StorageServers session{"orkaweb.test", "orkaquota.test"};
    const QList<FirstWordCase> cases = {
        {"the first main web host", "www.tessary.example", "", "webdav.tessary.example",
         "quota.tessary.example"},
        {"the second main web host", "account.tessary.example", "", "store2.tessary.example",
         "store2.tessary.example"},
        {"the third main web host", "secure.tessary.example", "", "store3.tessary.example",
         "store3.tessary.example"},
        {"another host", "www5.test", "", "orkaweb.test", "orkaquota.test"},
        {"no host", "", "", "orkaweb.test", "orkaquota.test"},
        {"a main web host and a remembered web server", "www.tessary.example", "web9.test",
         "webdav.tessary.example", "web9.test"},
        {"another host and a remembered web server", "www5.test", "web9.test", "orkaweb.test", "web9.test"},
    };
    for (const FirstWordCase& test : cases) {
        // The session's servers are const and passed in afresh, so no case builds on the result of
        // the one before.
        const ServiceHosts::StorageServers servers =
            KeyChoice::serversOfFirstWord(session, test.firstWord, test.webServerName);
        EXPECT_EQ(servers.webStorage, test.webStorage) << test.name;
        EXPECT_EQ(servers.quota, test.quota) << test.name;
    }
}

} // namespace
