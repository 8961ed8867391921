/*
 * Checks against a table of replies which ones give two fields and which are refused as a whole.
 */
#include "QuotaReplies.h"

#include <gtest/gtest.h>

namespace {

// The recalculation's answer: its first word, up to a tab, is "<total>:<used>" in kilobytes.
TEST(QuotaReplies, TheRecalculationAnswersTwoKilobyteFieldsOrNothing) {
    // No value means a refused reply.
    struct Case {
        const char* reply;
        std::optional<QStringList> fields;
    };
    // "100:50\tHTML" is refused although its first word alone would pass, so the HTML mark counts
    // beyond that word. A negative second field is kept as text.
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotaReplies::recalculationFields(c.reply), c.fields) << c.reply;
}

} // namespace
