/*
 * Checks the text an error report becomes on its way to the service: form bodies and addresses
 * from ServiceQuery, then the posted request and the readable report from ErrorReport. Nothing is
 * sent; the tests compare the built bytes and text with what is expected.
 */
#include "ErrorReport.h"
#include "ServiceQuery.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

TEST(ServiceQuery, FormBodiesEncodeEveryValueInFull) {
    // Each byte of the UTF-8 form that is not unreserved becomes a percent and two hex digits. A
    // plus must be encoded because form decoders read a bare one as a blank, and a percent too:
    // the text %41 goes out as %2541, or it would arrive as the letter A.
    const struct {
        std::string name;
        QString value;
        QByteArray encoded;
    } cases[] = {
        {"plus", "a+b", "a%2Bb"},
        {"ampersand and equals", "a&b=c", "a%26b%3Dc"},
        {"a percent that looks like an escape", "%41", "%2541"},
        {"blank and line feed", "a b\nc", "a%20b%0Ac"},
        {"non-ASCII", "\u00e9\u20ac", "%C3%A9%E2%82%AC"},
        {"unreserved characters stay", "a-b_c.d~e", "a-b_c.d~e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServiceQuery::formBody({{"CONTENT", c.value}}), "CONTENT=" + c.encoded);
    }
    // Names are encoded like values; the ampersand in b& would otherwise start another pair.
    EXPECT_EQ(ServiceQuery::formBody({{"a", "1"}, {"b&", "2"}}), "a=1&b%26=2");
    EXPECT_EQ(ServiceQuery::url("https", "host:8443", "/cgi-bin/x", {{"u", "a+b"}}),
              "https://host:8443/cgi-bin/x?u=a%2Bb");
}

TEST(ErrorReport, TheMonitorsFormCarriesEachFieldEncodedInOrder) {
    // The name, the message m and the two empty fields of this form do not appear in the body. Its
    // content is the text passed separately, and the sender's address follows at the end as
    // user_email.
    const ErrorReport::Form form{"alice", "a+b@x.test", "", "", "Sub&ject=1", "m"};
    const QByteArray body = ErrorReport::formBody("support@norvane.test", form, "text 100%");
    EXPECT_EQ(body, "EMAIL=support%40norvane.test&SUBJECT=Sub%26ject%3D1&CONTENT=text%20100%25&user_email=a%"
                    "2Bb%40x.test");
    const SynchronousWrapper::Request request =
        ErrorReport::formRequest("service.test:8443", "support@norvane.test", form, "text", false);
    EXPECT_EQ(request.url.toString(), "https://service.test:8443/cgi-bin/Notify_unicode");
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.headers.contains({"Content-Type", "application/x-www-form-urlencoded"}));
    EXPECT_TRUE(request.headers.contains({"User-Agent", "Tessary For Mac"}));
}

TEST(ErrorReport, TheMonitorsReportHasTheProxyLineAndSixLogsAndQuotaOnlyWhenKnown) {
    const ErrorReport::Form form{"alice", "alice@example.test", "555", "T-1", "subject", "It broke."};
    ErrorReport::Context context;
    context.version = "2.1";
    context.systemName = "Debian GNU/Linux";
    context.systemVersion = "12";
    context.viaProxy = true;
    context.logs = {"one", "two", "three", "four", "five", "six"};
    context.releaseDate = "12 Dec 2026";
    // The context has no quota yet, so both quota lines have to be absent and not shown as zero.
    const QString withoutQuota = ErrorReport::reportText(form, context);
    EXPECT_TRUE(
        withoutQuota.contains("OS Version: 12\nDoes the user connect through a proxy server? Connected via "
                              "Proxy server\nNorvane for Mac Username: alice \n"));
    EXPECT_FALSE(withoutQuota.contains("Quota"));
    EXPECT_FALSE(withoutQuota.contains("Used Space"));
    EXPECT_TRUE(withoutQuota.contains("-------------- Web Management Log ----------\n\nsix\n"));
    EXPECT_LT(withoutQuota.indexOf("five"), withoutQuota.indexOf("six"));
    EXPECT_TRUE(withoutQuota.endsWith("Release Date : 12 Dec 2026\n" + QString(96, '*') + "\n"));

    context.viaProxy = false;
    context.totalQuota = 2048;
    // A used space below zero is printed as 0 MB, while the total is printed as it stands.
    context.usedQuota = -3;
    const QString withQuota = ErrorReport::reportText(form, context);
    EXPECT_TRUE(withQuota.contains("Direct (No Proxy Server)"));
    EXPECT_TRUE(withQuota.contains("User's Quota: 2048 MB\nUser's Used Space: 0 MB\n"));
}
