#include "LoggedInUserList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Bytes of no text mark a file that exists but cannot be read.
constexpr char kNoFile[] = "\x01missing";

} // namespace

// A name is a whole line: one that only begins or ends another name's line is not listed yet.
TEST(LoggedInUserList, AnAccountIsAddedOnceAsAWholeLine) {
    struct Case {
        const char* before;
        const char* expected;
    };
    const Case cases[] = {
        {kNoFile, "bob"},
        {"", "\nbob"},
        {"bobby", "bobby\nbob"},
        {"alice\nbobby\njimbob", "alice\nbobby\njimbob\nbob"},
        {"alice\nbob\ncarol", "alice\nbob\ncarol"},
        {"bob", "bob"},
    };
    for (const Case& c : cases) {
        TempRoot root;
        const QString path = root.path("data/LoggedInUsers.txt");
        if (QByteArray(c.before) != kNoFile)
            writeBytes(path, c.before);
        const LoggedInUserList list(path);
        EXPECT_TRUE(list.add("bob")) << c.before;
        EXPECT_EQ(bytesOf(path), QByteArray(c.expected)) << c.before;
        EXPECT_TRUE(list.contains("bob"));
        EXPECT_FALSE(list.contains("bo"));
    }
}

TEST(LoggedInUserList, RemovingTakesOnlyTheNamesOwnLines) {
    TempRoot root;
    const QString path = root.path("data/LoggedInUsers.txt");
    writeBytes(path, "bob\nbobby\nbob\nalice");
    const LoggedInUserList list(path);
    EXPECT_TRUE(list.remove("bob"));
    EXPECT_EQ(bytesOf(path), QByteArray("bobby\nalice"));
    EXPECT_EQ(list.names(), (QStringList{"bobby", "alice"}));
    EXPECT_TRUE(LoggedInUserList(root.path("data/none.txt")).remove("bob"));
    EXPECT_FALSE(QFile::exists(root.path("data/none.txt")));
}

TEST(LoggedInUserList, NoNameThatIsNotOneLineIsAdded) {
    TempRoot root;
    const QString path = root.path("data/LoggedInUsers.txt");
    const LoggedInUserList list(path);
    EXPECT_FALSE(list.add(""));
    EXPECT_FALSE(list.add("eve\nmallory"));
    EXPECT_FALSE(QFile::exists(path));
}

// The application adds accounts while the daemon takes a refused one out: under the list's lock,
// neither change is lost to the other.
TEST(LoggedInUserList, AddsWhileAnotherAccountIsRemovedLoseNothing) {
    TempRoot root;
    const QString path = root.path("data/LoggedInUsers.txt");
    constexpr int kRounds = 200;
    QThread* daemon = QThread::create([&] {
        const LoggedInUserList list(path);
        for (int round = 0; round < kRounds; ++round) {
            list.add("refused");
            list.remove("refused");
        }
    });
    daemon->start();
    const LoggedInUserList list(path);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(list.add(QString("user%1").arg(round)));
    daemon->wait();
    delete daemon;
    QStringList names = list.names();
    names.removeAll("refused");
    ASSERT_EQ(names.size(), kRounds);
    for (int round = 0; round < kRounds; ++round)
        EXPECT_EQ(names.at(round), QString("user%1").arg(round));
}
