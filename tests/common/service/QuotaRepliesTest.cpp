#include "QuotaReplies.h"

#include <gtest/gtest.h>

namespace {

// The recalculation's answer: its first word, up to a tab, is "<total>:<used>" in kilobytes.
TEST(QuotaReplies, TheRecalculationAnswersTwoKilobyteFieldsOrNothing) {
    struct Case {
        const char* reply;
        std::optional<QStringList> fields;
    };
    const QList<Case> cases{
        {"10485760:1048576\t", QStringList{"10485760", "1048576"}},
        {"10485760:1048576\tok\n", QStringList{"10485760", "1048576"}},
        {" 100:50 trailing words", QStringList{"100", "50"}},
        {"100:-5\t", QStringList{"100", "-5"}},
        {"<HTML><BODY>100:50</BODY></HTML>", std::nullopt},
        {"100:50\tHTML", std::nullopt},
        {"1:2:3\t", std::nullopt},
        {"100\t", std::nullopt},
        {"total:used\t", std::nullopt},
        {"", std::nullopt},
        {"NaN:50\t", std::nullopt},
        {"100:nan\t", std::nullopt},
        {"inf:50\t", std::nullopt},
        {"1e300:50\t", std::nullopt},
        {"100:-1e300\t", std::nullopt},
        {"9007199254740992:0\t", std::nullopt},
        {"8796093022208:0\t", QStringList{"8796093022208", "0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotaReplies::recalculationFields(c.reply), c.fields) << c.reply;
}

// A total no account can have is no answer, whichever path brings it: the mapping's reply, or its
// total field as the daemon's login lookup hands it on.
TEST(QuotaReplies, TheMappingsTotalIsABytesFigureAnAccountCanHave) {
    struct Case {
        const char* total;
        std::optional<double> bytes;
    };
    const QList<Case> cases{
        {"5368709120", 5368709120.0},
        {"0", 0.0},
        {" 1024 ", 1024.0},
        {"9007199254740992", 9007199254740992.0},
        {"9007199254740993000", std::nullopt},
        {"NaN", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-5120", std::nullopt},
        {"1e300", std::nullopt},
        {"", std::nullopt},
        {"lots", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(QuotaReplies::totalBytes(c.total), c.bytes);
        EXPECT_EQ(QuotaReplies::mappedTotalBytes(QString("tessary:bob:secret:%1:Personal\n").arg(c.total)),
                  c.bytes);
    }
    EXPECT_EQ(QuotaReplies::mappedTotalBytes("windows_user"), std::nullopt);
    EXPECT_EQ(QuotaReplies::mappedTotalBytes("other:bob:secret:1024:Personal"), std::nullopt);
}

} // namespace
