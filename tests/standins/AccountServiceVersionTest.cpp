/*
 * Checks how the account service answers a version query, by real requests to a running service
 * whose table of latest versions is written into its storage folder beforehand. GoogleTest builds
 * a new fixture, and so a new world, for each test, so a table set in one does not reach the
 * other. One test covers the answers to well-formed queries, the other the refusals.
 */
#include "AccountServiceWorld.h"

#include "PropertyList.h"

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

const char* const kVersionCheck = "/cgi-bin/check_version_upgrades_tswin_new.cgi";

class AccountServiceVersionCheck : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no request goes to services
    // that did not start.
    void SetUp() override { ASSERT_TRUE(world.started()) << world.startOutput().toStdString(); }

    // Writes the whole table, so an application left out of versions loses its former entry. A
    // failed write ends only this helper, not the calling test.
    void setLatest(const QVariantMap& versions) {
        ASSERT_TRUE(PropertyList::write(world.storage() + "/versions.plist", versions));
    }

    AccountServiceWorld world;
};

// The monitor reads only the first letter: "Y" offers the upgrade, "N" says the latest is
// installed. Versions compare by their numbers, not as text.
TEST_F(AccountServiceVersionCheck, AnswersYesOnlyForAnOlderVersionOfTheApplicationAsked) {
    EXPECT_EQ(world.get(Scheme::Https, kVersionCheck, "appln=NorvaneforMac&version=1.0").body, "N\n")
        << "no latest version set";
    setLatest({{"NorvaneforMac", "2.0.1"}, {"TessaryforMac", "1.5"}});
    // The telling case is 1.10 against 1.5: as text it would sort first and get Y, but 10 is above
    // 5, so the answer is N.
    const struct {
        Scheme scheme;
        const char* query;
        const char* reply;
    } cases[] = {
        {Scheme::Https, "appln=NorvaneforMac&version=2.0", "Y 2.0.1\n"},
        {Scheme::Https, "appln=NorvaneforMac&version=2.0.1", "N 2.0.1\n"},
        {Scheme::Https, "appln=NorvaneforMac&version=2.0.10", "N 2.0.1\n"},
        {Scheme::Http, "appln=TessaryforMac&version=1.4.9", "Y 1.5\n"},
        {Scheme::Https, "appln=TessaryforMac&version=1.10", "N 1.5\n"},
        {Scheme::Https, "version=1.4&appln=TessaryforMac", "Y 1.5\n"},
    };
    for (const auto& c : cases) {
        const AccountServiceWorld::Answer answer = world.get(c.scheme, kVersionCheck, c.query);
        EXPECT_EQ(answer.error, QNetworkReply::NoError) << c.query;
        EXPECT_EQ(answer.body, c.reply) << c.query;
    }
    // The setting is read at each request.
    setLatest({{"NorvaneforMac", "3"}});
    EXPECT_EQ(world.get(Scheme::Https, kVersionCheck, "appln=NorvaneforMac&version=2.0.1").body, "Y 3\n");
    EXPECT_EQ(world.get(Scheme::Https, kVersionCheck, "appln=TessaryforMac&version=1.0").body, "N\n");
}

TEST_F(AccountServiceVersionCheck, RefusesWhatTheMonitorNeverSendsWithATextOfNeitherLetter) {
    setLatest({{"NorvaneforMac", "2.0"}, {"OtherforMac", "9"}});
    // OtherforMac has an entry in the table and is refused all the same, so an entry alone does
    // not make an application known.
    for (const char* query : {"", "appln=NorvaneforMac", "version=1.0", "appln=OtherforMac&version=1.0",
                              "appln=NorvaneforMac&version=", "appln=NorvaneforMac&version=1.0b2",
                              "appln=NorvaneforMac&version=v1"}) {
        const AccountServiceWorld::Answer answer = world.get(Scheme::Https, kVersionCheck, query);
        EXPECT_EQ(answer.status, 400) << query;
        EXPECT_TRUE(answer.body.startsWith("<html>")) << query << ": " << answer.body.toStdString();
    }
    EXPECT_EQ(world
                  .post(Scheme::Https, QString(kVersionCheck) + "?appln=NorvaneforMac&version=1.0",
                        "application/x-www-form-urlencoded", "")
                  .status,
              405);
}

} // namespace
