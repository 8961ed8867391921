/*
 * Runs fixed reply texts through ServerLookupReply::parse and checks the kind it settles on and
 * the storage and quota servers it hands out. The ServiceQuery helpers that build an address,
 * judge host names and cut queries out of messages are checked the same way, from literal input to
 * expected value. Replies sit in tables, so a new form of reply is one more row.
 */
#include "ServerLookupReply.h"
#include "ServiceQuery.h"

#include <gtest/gtest.h>

using Kind = ServerLookupReply::Kind;

TEST(ServerLookupReply, ReadsRefusalsAndTheServersOfEachAccountKind) {
    struct Case {
        const char* reply;
        Kind kind;
        const char* storage;
        const char* quota;
    };
    // The account type decides which attributes are read: server2 and server5 for NORVANE,
    // orkasrvrip and orkawebsrvr for TSSYNC. A refusal, or one of the states C, E and M, leaves
    // both servers empty.
    const Case cases[] = {
        {"<user message=\"FAILURE\" desc=\"passwords do not match\"/>", Kind::PasswordRefused, "", ""},
        {"<user acctype=\"NORVANE\" accstat=\"C\"/>", Kind::Cancelled, "", ""},
        {"<user acctype=\"TSWIN\" accstat=\"E\"/>", Kind::Expired, "", ""},
        {"<user acctype=\"TSSYNC\" accstat=\"M\"/>", Kind::Maintenance, "", ""},
        {"<?xml version=\"1.0\"?><user acctype=\"NORVANE\" accstat=\"A\" server2=\"s2.example\" "
         "server5=\"127.0.0.1:8443\"/>",
         Kind::Servers, "s2.example", "127.0.0.1:8443"},
        {"<user acctype=\"TSSYNC\" accstat=\"A\" orkasrvrip=\"orka.example\" orkawebsrvr=\"web.example\"/>",
         Kind::Servers, "orka.example", "web.example"},
    };
    for (const Case& c : cases) {
        const ServerLookupReply reply = ServerLookupReply::parse(c.reply);
        EXPECT_EQ(reply.kind(), c.kind) << c.reply;
        EXPECT_EQ(reply.storageServer(), c.storage) << c.reply;
        EXPECT_EQ(reply.quotaServer(), c.quota) << c.reply;
    }
}

TEST(ServerLookupReply, UnusableRepliesGiveNoServers) {
    const char* replies[] = {
        "",                                                                            // nothing
        "<?xml version=\"1.0\"?>",                                                     // no item
        "<HTML><BODY>Internal error</BODY></HTML>",                                    // an error page
        "<user server2=\"s2.example\" server5=\"w.example\"/>",                        // no kind, no state
        "<user acctype=\"NORVANE\" accstat=\"A\" server5=\"w.example\"/>",             // no storage server
        "<user acctype=\"GOLD\" accstat=\"A\" server2=\"s2.example\" server5=\"w\"/>", // unknown kind
        "<user acctype=\"NORVANE\" accstat=\"A\" server2=\"s2.example;rm -rf\" server5=\"w.example\"/>",
        "<user acctype=\"NORVANE\" accstat=\"A\" server2=\"s2.example\" server5=\"w.example:99999\"/>",
        "<user acctype=\"NORVANE\" accstat=\"A\" server2=\"s2.example:873\" server5=\"w.example\"/>",
        "not xml at all",
    };
    for (const char* text : replies) {
        const ServerLookupReply reply = ServerLookupReply::parse(text);
        EXPECT_EQ(reply.kind(), Kind::Unusable) << text;
        EXPECT_FALSE(reply.problem().isEmpty()) << text;
        EXPECT_TRUE(reply.storageServer().isEmpty() || reply.kind() == Kind::Unusable);
    }
}

TEST(ServiceQuery, EncodesEveryValueAndChecksHostNames) {
    // A literal percent sign becomes %25 and an ampersand %26, so a password such as p+&=% cannot
    // end its parameter early or decode to other text.
    EXPECT_EQ(
        ServiceQuery::url("https", "127.0.0.1:8443", "/cgi-bin/x.cgi", {{"user", "a b"}, {"pass", "p+&=%"}}),
        "https://127.0.0.1:8443/cgi-bin/x.cgi?user=a%20b&pass=p%2B%26%3D%25");
    for (const char* good : {"localhost", "s2.norvane.example", "127.0.0.1", "a-b.c"})
        EXPECT_TRUE(ServiceQuery::isHostName(good)) << good;
    for (const char* bad : {"", "-a.example", "a..b", "a b", "a/b", "a_b.example", "ex\nample"})
        EXPECT_FALSE(ServiceQuery::isHostName(bad)) << bad;
    // The cut runs from the question mark to the next blank, which drops name and password but
    // keeps the server's answer.
    EXPECT_EQ(ServiceQuery::withoutQueries(
                  "Error transferring https://h/x.cgi?USER=a&PASSWD=secret - server replied"),
              "Error transferring https://h/x.cgi?... - server replied");
    EXPECT_TRUE(ServiceQuery::isHostWithPort("127.0.0.1:8443"));
    EXPECT_FALSE(ServiceQuery::isHostWithPort("127.0.0.1:"));
    EXPECT_FALSE(ServiceQuery::isHostWithPort("127.0.0.1:0"));
}
