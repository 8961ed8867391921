#include "DeleteUrlBuilder.h"

#include "FormFields.h"

#include <gtest/gtest.h>

namespace {

// What the account service reads from one request: the HTTP client sends nothing from a "#" on,
// the service splits the query at every "&" and decodes each value.
struct Received {
    QString user;
    QString password;
    QStringList paths;
    int pathFields = 0;
};

Received received(const QString& url) {
    QString query = url.mid(url.indexOf('?') + 1);
    query.truncate(query.indexOf('#') < 0 ? query.size() : query.indexOf('#'));
    const FormFields fields = FormFields::parse(query.toUtf8());
    Received what;
    what.user = FormFields::percentDecoded(fields.raw("user").value_or(QByteArray()));
    what.password = FormFields::percentDecoded(fields.raw("password").value_or(QByteArray()));
    for (int number = 1; fields.contains("path" + QByteArray::number(number)); ++number)
        what.paths << FormFields::macPathDecoded(*fields.raw("path" + QByteArray::number(number)));
    for (const auto& [key, value] : fields.pairs())
        what.pathFields += key.startsWith("path") ? 1 : 0;
    return what;
}

QStringList numberedPaths(int count, const QString& pattern = QStringLiteral("/Documents/file %1.txt")) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << pattern.arg(i);
    return paths;
}

} // namespace

TEST(DeleteUrlBuilder, SplitsIntoRequestsOfTwentyFivePathsNumberedFromOneUnderTheLimit) {
    struct Case {
        const char* name;
        QStringList paths;
        int maxLength;
        QList<int> perRequest;
    };
    const Case cases[] = {
        {"sixty", numberedPaths(60), 8000, {25, 25, 10}},
        {"ten thousand", numberedPaths(10000), 8000, QList<int>(400, 25)},
        {"length before count", numberedPaths(6, "/" + QString(40, 'x') + "%1"), 220, {2, 2, 2}},
        {"refused take no number", QStringList{"/a", "/b;c", ".", "", "/", "/d/../e", "/f"}, 8000, {2}},
        {"nothing deletable", QStringList{"/", "/x;y"}, 8000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList urls =
            DeleteUrlBuilder::build("alice", "secret", "dav.example", c.paths, c.maxLength, false).urls;
        QList<int> perRequest;
        for (const QString& url : urls) {
            EXPECT_LT(url.size(), c.maxLength);
            const Received what = received(url);
            EXPECT_EQ(what.pathFields, what.paths.size()) << "numbers must run from 1 without a gap";
            perRequest << int(what.paths.size());
        }
        EXPECT_EQ(perRequest, c.perRequest);
    }
}

TEST(DeleteUrlBuilder, EveryValueReachesTheServiceExactlyAsTyped) {
    const QStringList selected{"/a+b", "/c&d",         "/g#h",  "/100%", QString::fromUtf8("/é"),
                               "/e;f", "/back\\slash", "/x=y 1"};
    const QString password = "p&ss#w=rd+%41";
    const DeleteUrlBuilder::Requests requests =
        DeleteUrlBuilder::build("al ice&x", password, "dav.example:8443", selected, 8000, false);
    ASSERT_EQ(requests.urls.size(), 1);
    EXPECT_TRUE(
        requests.urls.front().startsWith("https://dav.example:8443/cgi-bin/delete_mac_long_1206.cgi?"));
    const Received what = received(requests.urls.front());
    EXPECT_EQ(what.user, "al ice&x");
    EXPECT_EQ(what.password, password);
    EXPECT_EQ(what.paths, (QStringList{"/a+b", "/c&d", "/g#h", "/100%", QString::fromUtf8("/é"),
                                       "/back\\slash", "/x=y 1"}));
}

TEST(DeleteUrlBuilder, APasswordOrPathShapedLikeAParameterAddsNoPath) {
    const QStringList selected{"/Pictures/a.jpg", "/b&path2=/Documents"};
    const QStringList urls =
        DeleteUrlBuilder::build("alice", "&path1=/Documents", "dav", selected, 8000, true).urls;
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls.front().startsWith("https://dav/cgi-bin/delete_mac_1206.cgi?"));
    const Received what = received(urls.front());
    EXPECT_EQ(what.paths, selected);
    EXPECT_EQ(what.pathFields, 2);
    EXPECT_EQ(what.password, "&path1=/Documents");
}

TEST(DeleteUrlBuilder, APathTooLongForAnyRequestIsLeftOutAndNamed) {
    const QString longPath = "/" + QString(300, 'x');
    const DeleteUrlBuilder::Requests requests =
        DeleteUrlBuilder::build("u", "p", "h", {"/a", longPath, "/c"}, 200, true);
    QStringList carried;
    for (const QString& url : requests.urls)
        carried += received(url).paths;
    EXPECT_EQ(carried, (QStringList{"/a", "/c"}));
    EXPECT_EQ(requests.tooLong, QStringList{longPath});
}

TEST(DeleteUrlBuilder, TheAcceptorDecidesWhichPathsAreSent) {
    const QStringList urls =
        DeleteUrlBuilder::build("u", "p", "h", {"/a", "/b=c", "/d"}, 8000, false, [](const QString& path) {
            return !path.contains('=');
        }).urls;
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(received(urls.front()).paths, (QStringList{"/a", "/d"}));
}
