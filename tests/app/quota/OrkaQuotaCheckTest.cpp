#include "OrkaQuotaCheck.h"

#include "ClearKeyFile.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kKey = QString::fromUtf8("cl\xC3\xA9-k3y");

// The tool's stand-in answers for an account of each key kind.
class OrkaQuotaCheckTest : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        QVariantMap own = world.orkaAccount("pw");
        own.insert("privateKey", kKey);
        world.putAccount("alice", own);
        world.putAccount("bob", world.orkaAccount("pw"));
        for (const QString& user : {QString("alice"), QString("bob")}) {
            // 1000 and 24 bytes give the 1024 bytes in 2 files that the first test expects for
            // both users.
            writeText(world.stored(user, "/Users/a/one.txt"), QByteArray(1000, 'x'));
            writeText(world.stored(user, "/Users/a/two.txt"), QByteArray(24, 'y'));
        }
    }

    // The fields are filled by position. The last one is true for alice alone, matching the
    // private key that SetUp() gives her.
    OrkaQuotaCheck::Account account(const QString& user) const {
        return {world.tool("ExecuterPathOrka"),
                user,
                "pw",
                "127.0.0.1",
                "--port=443",
                "--proxy=",
                user == "alice"};
    }

    StandinWorld world;
};

TEST_F(OrkaQuotaCheckTest, EachKeyKindSendsItsArgumentOrderAndGetsTheStoredFigures) {
    const ClearKeyFile key = ClearKeyFile::withKey(kKey, world.path("keys/temp.txt"));
    const QString keyOption = "--pvt-key=" + key.path();
    // The runs hold one argument list for each start of the tool, in the order of the starts.
    struct Case {
        const char* user;
        QString keyFile;
        QList<QStringList> runs;
    };
    // The lists are compared element by element, so the places of the port and proxy options
    // count: with a key the port comes first in the login check, without one the proxy does. The
    // password stands in none of them, so passing it as an argument would fail the test.
    const QList<Case> cases = {
        {"alice",
         key.path(),
         {{"--port=443", "--proxy=", keyOption, "--auth-list2", "--timeout=900", "alice@127.0.0.1::tessary/"},
          {"--calc-quota", "--timeout=900", "--port=443", keyOption, "--xml-output",
           "--proxy=", "alice@127.0.0.1::tessary/"}}},
        {"bob",
         QString(),
         {{"--proxy=", "--port=443", "--auth-list2", "--timeout=900", "bob@127.0.0.1::tessary/"},
          {"--calc-quota", "--timeout=900", "--xml-output", "--proxy=", "--port=443",
           "bob@127.0.0.1::tessary/"}}},
    };
    for (const Case& test : cases) {
        // The log of runs keeps growing over the cases, so the earlier count marks where this
        // case's runs begin.
        const qsizetype before = world.toolRuns().size();
        const OrkaQuotaCheck::Result result = OrkaQuotaCheck::run(account(test.user), test.keyFile, true);
        EXPECT_EQ(result.error, "") << test.user;
        EXPECT_EQ(result.usedBytes, 1024) << test.user;
        EXPECT_EQ(result.filesCount, 2) << test.user;
        EXPECT_EQ(world.toolRuns().mid(before), test.runs) << test.user;
    }
}

TEST_F(OrkaQuotaCheckTest, TheToolsRefusalsReachTheCaller) {
    const ClearKeyFile wrong = ClearKeyFile::withKey("not the key", world.path("keys/temp.txt"));
    OrkaQuotaCheck::Result result = OrkaQuotaCheck::run(account("alice"), wrong.path(), true);
    EXPECT_EQ(result.error, OrkaQuotaCheck::kKeyFailure);
    EXPECT_FALSE(result.usedBytes.has_value());
    // The quota is not asked for once the key is refused.
    EXPECT_EQ(world.toolRuns().size(), 1);

    // A recalculation skips the key check; the quota command then finds the key wrong.
    result = OrkaQuotaCheck::run(account("alice"), wrong.path(), false);
    EXPECT_EQ(result.error, OrkaQuotaCheck::kKeyFailure);
    // The count covers both calls: one run from the refused key check and one from this
    // recalculation.
    EXPECT_EQ(world.toolRuns().size(), 2);
    EXPECT_EQ(world.toolRuns().last().first(), "--calc-quota");

    QVariantMap bob = world.orkaAccount("pw");
    bob.insert("state", "maintenance");
    world.putAccount("bob", bob);
    EXPECT_EQ(OrkaQuotaCheck::run(account("bob"), QString(), true).error, OrkaQuotaCheck::kMaintenance);

    // The state goes back to active first, so the maintenance answer cannot hide the protocol
    // mismatch.
    bob.insert("state", "active");
    bob.insert("protocolMismatch", true);
    world.putAccount("bob", bob);
    result = OrkaQuotaCheck::run(account("bob"), QString(), true);
    EXPECT_TRUE(result.protocolMismatch);
    EXPECT_FALSE(result.usedBytes.has_value());
}

struct FigureCase {
    const char* name;
    QString output;
    std::optional<qint64> used;
    std::optional<qint64> files;
};

// Only a line that parses and carries whole numbers sets a figure; nothing is guessed.
TEST(OrkaQuotaFigures, OnlyWholeNumbersOfParsedLinesCount) {
    // An expected 7 or 3 means the starting value was left alone. The two figures are judged
    // apart: a used figure of -5 is dropped while the 4 files beside it count. The number of 20
    // digits is above the largest qint64, 9223372036854775807.
    const QList<FigureCase> cases = {
        {"a record", "<quota quota_used=\"1048576\" files_count=\"12\"/>\n", 1048576, 12},
        {"chatter around it", "header\n<quota quota_used=\"5\" files_count=\"1\"/>\ntrailer\n", 5, 1},
        {"a line of neither form", "quota_used=5 files_count=1\n", 7, 3},
        {"truncated XML", "<quota quota_used=\"10", 7, 3},
        {"a negative used figure", "<quota quota_used=\"-5\" files_count=\"4\"/>\n", 7, 4},
        {"20 digits", "<quota quota_used=\"12345678901234567890\" files_count=\"4\"/>\n", 7, 4},
        {"a file count that is no number", "<quota quota_used=\"9\" files_count=\"many\"/>\n", 9, 3},
        {"the bracket form", "[44][5]\n", 44, 5},
        {"nothing", "", 7, 3},
    };
    for (const FigureCase& test : cases) {
        OrkaQuotaCheck::Result result;
        // Starting from values other than zero tells a figure left alone from one set to zero.
        result.usedBytes = 7;
        result.filesCount = 3;
        OrkaQuotaCheck::readFigures(test.output, result);
        EXPECT_EQ(result.usedBytes, test.used) << test.name;
        EXPECT_EQ(result.filesCount, test.files) << test.name;
    }
}

} // namespace
