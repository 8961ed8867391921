// Failed comparisons of Qt values show their text in every test program, not their bytes.
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>

#include <gtest/gtest.h>

TEST(QtPrinters, FailedComparisonsShowQtValuesAsText) {
    // Control characters and quotes come out as escapes, so an invisible difference can be seen in
    // a failure message.
    EXPECT_EQ(testing::PrintToString(QString("tab\there \"quoted\"\n")), "\"tab\\there \\\"quoted\\\"\\n\"");
    // A null string prints differently from text in quotes.
    EXPECT_EQ(testing::PrintToString(QString()), "QString()");
    EXPECT_EQ(testing::PrintToString(QStringList{"a", "\u00fc"}), "{ \"a\", \"\u00fc\" }");
    EXPECT_EQ(testing::PrintToString(QByteArray("\x01z", 2)), "QByteArray \"\\x01z\"");
    // The instant is shown twice, with its offset and in UTC; for a UTC value both read 03:30.
    EXPECT_EQ(testing::PrintToString(QDateTime(QDate(2026, 3, 29), QTime(3, 30), QTimeZone::utc())),
              "2026-03-29T03:30:00.000+00:00 (2026-03-29T03:30:00.000Z)");
    EXPECT_EQ(testing::PrintToString(QVariantMap{{"k", 3}, {"m", QVariantMap()}}),
              "{ \"k\": QVariant(int, 3), \"m\": QVariant(QVariantMap, QMap()) }");
}
