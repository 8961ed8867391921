/*
 * Checks how TSUtility orders lists of folder records and how it turns numbers into display text.
 * The ordering tests build records from bare names, let the call rearrange the list in place, and
 * compare the names joined into one string. The text tests are mostly tables of a number and its
 * expected text, with values placed on both sides of each change of unit. Several tables also hold
 * unset, zero and largest values, since those take paths of their own.
 */
#include "TSUtility.h"
#include "TSUtilityListingSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

// --- Snapshot folders ---

namespace {

QVariantList named(const QStringList& names) {
    QVariantList records;
    for (const QString& name : names)
        records.append(record(name, "0", kDate));
    return records;
}

// The names in order, separated by ", ".
std::string namesOf(const QVariantList& records) {
    // An entry that is not a map yields an empty name here instead of being dropped, which is why
    // one expected list below ends in ", ".
    QStringList names;
    for (const QVariant& entry : records)
        names.append(entry.toMap().value("filePath").toString());
    return names.join(", ").toStdString();
}

} // namespace

TEST(TSUtility, MoveSnapshotFoldersToTopOrdersSnapshotsComputersOthers) {
    QVariantList records = named({"Documents", "Office_MAC", "BackUp_nightly.1_alice"});
    TSUtility::moveSnapshotFoldersToTop(&records);
    EXPECT_EQ(namesOf(records), "BackUp_nightly.1_alice, Office_MAC, Documents");

    // Each group keeps its order; a snapshot ending "_MAC" is a snapshot first.
    records = named({"b", "Home_MAC", "BackUp_nightly.2_x", "a", "BackUp_nightly.1_x_MAC", "Work_MAC", "c",
                     "BackUp_nightly", "x_MAC_y", "backup_nightly.3"});
    // This entry has no name to test, so it belongs with the others and must survive the move in
    // last place.
    records.append(QVariant("not a record"));
    TSUtility::moveSnapshotFoldersToTop(&records);
    // The prefix is compared with case, so "backup_nightly.3" stays among the others, and "_MAC"
    // counts at the end of a name but not inside "x_MAC_y".
    EXPECT_EQ(namesOf(records), "BackUp_nightly.2_x, BackUp_nightly.1_x_MAC, BackUp_nightly, Home_MAC, "
                                "Work_MAC, b, a, c, x_MAC_y, backup_nightly.3, ");
    // A null list has to be accepted without a crash; there is no result to check.
    TSUtility::moveSnapshotFoldersToTop(nullptr);
}

TEST(TSUtility, SortMacFoldersInSnapshotsPutsComputerFoldersFirstInPlace) {
    // "MAC" lacks the underscore of the "_MAC" ending, so it stays where it was among the ordinary
    // folders.
    QVariantList records = named({"Users", "Office_MAC", "Applications", "Home_MAC", "MAC"});
    const QVariantList returned = TSUtility::sortMacFoldersInSnapshots(&records);
    EXPECT_EQ(namesOf(records), "Office_MAC, Home_MAC, Users, Applications, MAC");
    EXPECT_EQ(returned, records);
    EXPECT_TRUE(TSUtility::sortMacFoldersInSnapshots(nullptr).isEmpty());
}

TEST(TSUtility, SnapshotVersionIsTheNumberOfTheNightlyFolder) {
    // The version is the run of digits right after "BackUp_nightly.", wherever that stands in the
    // path. It stops at the first other character, so "5.1" gives "5", and with no digit there the
    // answer is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"BackUp_nightly.3", "3"},
        {"BackUp_nightly.12_alice", "12"},
        {"/BackUp_nightly.2_alice/Users/alice/a.txt", "2"},
        {"BackUp_nightly.5.1_alice", "5"},
        {"BackUp_nightly._alice", ""},
        {"BackUp_nightly", ""},
        {"Documents/report.txt", ""},
        {"", ""},
    };
    for (const auto& [name, version] : cases) {
        EXPECT_EQ(TSUtility::snapshotVersion(name).toStdString(), version) << name;
    }
}

// --- Display texts ---

namespace {

// The number is a QVariant so that one table can hold unset, integer, floating-point and string
// input.
struct FormatCase {
    QVariant number;
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it a failing case would show up as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.number.toString().toStdString() << " -> " << c.text;
}

constexpr quint64 kMiB = 1048576;
constexpr quint64 kGiB = 1073741824;
constexpr quint64 kLargest = std::numeric_limits<quint64>::max();

} // namespace

class BitRateText : public testing::TestWithParam<FormatCase> {};

TEST_P(BitRateText, CountsEightBitsPerByte) {
    EXPECT_EQ(TSUtility::formatedFileSizeInBits(GetParam().number).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    TSUtility, BitRateText,
    testing::Values(FormatCase{QVariant(), "1 bytes"},
                    // Nothing measured yet shows as 51200 bits.
                    FormatCase{quint64(0), "50 Kb"}, FormatCase{1, "8 bytes"}, FormatCase{127, "1016 bytes"},
                    FormatCase{128, "1 Kb"}, FormatCase{144, "1.13 Kb"}, FormatCase{1023, "7.99 Kb"},
                    FormatCase{1024, "8 Kb"}, FormatCase{1025, "8.01 Kb"}, FormatCase{131071, "1023.99 Kb"},
                    FormatCase{131072, "1 Mb"}, FormatCase{150000, "1.14 Mb"},
                    FormatCase{quint64(128 * kMiB), "1 Gb"}, FormatCase{QString("1536"), "12 Kb"},
                    FormatCase{kLargest, "137438953472 Gb"}));

class TruncatedSizeText : public testing::TestWithParam<FormatCase> {};

TEST_P(TruncatedSizeText, RoundsToOneDecimal) {
    EXPECT_EQ(TSUtility::formatedFileSizeAsStringWithDecimalTruncated(GetParam().number).toStdString(),
              GetParam().text);
}

// The unit is chosen before rounding, so 1048575 shows as "1024 KB" and not "1 MB". For the two
// kinds of divisor, 3000 MiB has m = 0 and 3000 / 1000 gives "3 GB", while 3001 MiB has m = 1 and
// 3001 / 1024 = 2.93 gives "2.9 GB". A larger size can therefore show a smaller number.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, TruncatedSizeText,
    testing::Values(FormatCase{QVariant(), "0 bytes"}, FormatCase{quint64(0), "0 bytes"},
                    FormatCase{1023, "1023 bytes"}, FormatCase{1024, "1 KB"}, FormatCase{1025, "1 KB"},
                    FormatCase{1126, "1.1 KB"}, FormatCase{1280, "1.3 KB"}, FormatCase{1048575, "1024 KB"},
                    FormatCase{quint64(kMiB), "1 MB"},
                    // m is the whole MiB modulo 1000: 0 selects the decimal-based divisors.
                    FormatCase{quint64(999 * kMiB), "999 MB"}, FormatCase{quint64(1000 * kMiB), "1024 MB"},
                    FormatCase{quint64(1001 * kMiB), "1001 MB"}, FormatCase{quint64(1500 * kMiB), "1.5 GB"},
                    FormatCase{quint64(3000 * kMiB), "3 GB"}, FormatCase{quint64(3001 * kMiB), "2.9 GB"},
                    FormatCase{quint64(1000 * kGiB - 1), "1000 GB"}, FormatCase{quint64(1000 * kGiB), "1 TB"},
                    FormatCase{quint64(1099511627776), "1 TB"}, FormatCase{quint64(1050000 * kMiB), "1.1 TB"},
                    FormatCase{quint64(1050001 * kMiB), "1 TB"}, FormatCase{3000.0 * kMiB, "3 GB"},
                    FormatCase{kLargest, "17179869.2 TB"}));

TEST(TSUtility, OutlineViewSizeTextHasTwoDecimals) {
    // Unlike the texts above, zeros after the point are kept and GB is the largest unit, so
    // 1099511627776 bytes read "1024.00 GB". Plain bytes have no decimals, and 1023.4 loses its
    // fraction.
    const std::pair<double, const char*> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1023.4, "1023 bytes"},
        {1024, "1.00 KB"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {1099511627776.0, "1024.00 GB"},
        {18446744073709551615.0, "17179869184.00 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(TSUtility::formatedFileSizeForOutlineView(bytes).toStdString(), text) << bytes;
}

TEST(TSUtility, TimeDisplayWritesTwoDigitsAtLeast) {
    // Two digits are a minimum, not a width: hours are not wrapped into days, so 47 stays 47 and
    // 100 takes three digits.
    EXPECT_EQ(TSUtility::timeDisplayFormatHour(1, 5, 30).toStdString(), "01:05:30");
    EXPECT_EQ(TSUtility::timeDisplayFormatHour(0, 0, 0).toStdString(), "00:00:00");
    EXPECT_EQ(TSUtility::timeDisplayFormatHour(9, 10, 59).toStdString(), "09:10:59");
    EXPECT_EQ(TSUtility::timeDisplayFormatHour(47, 59, 9).toStdString(), "47:59:09");
    EXPECT_EQ(TSUtility::timeDisplayFormatHour(100, 0, 1).toStdString(), "100:00:01");
}
