/*
 * Checks that a text is read as a date only if all of it fits the pattern, and that formatting and
 * parsing with one pattern undo each other. Each table entry pairs a text and a pattern with the
 * ISO form of the expected local time.
 */
#include "DateFormat.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    const char* format;
    // Empty when the text must not parse.
    const char* expected;
};

// GoogleTest finds this through the namespace of ParseCase, so it must stay beside the type;
// without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << '"' << c.text << "\" as \"" << c.format << '"';
}

class DateFormatParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateFormatParseTest, ReadsTheWholeTextInTheCLocale) {
    const ParseCase& c = GetParam();
    const QDateTime parsed = DateFormat::parse(QString::fromUtf8(c.text), c.format);
    if (*c.expected == '\0') {
        EXPECT_FALSE(parsed.isValid()) << parsed.toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime);
    // The ISO form of a local time carries neither an offset nor a Z, so the expected texts have
    // none.
    EXPECT_EQ(parsed.toString(Qt::ISODate), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateFormatParseTest,
    ::testing::Values(ParseCase{" 12-09-2026-08-07-20", " %m-%d-%Y-%H-%M-%S", "2026-12-09T08:07:20"},
                      ParseCase{" 12-09-2026-08-07", " %m-%d-%Y-%H-%M", "2026-12-09T08:07:00"},
                      // The long form is no short form: its seconds are left over.
                      ParseCase{" 12-09-2026-08-07-20", " %m-%d-%Y-%H-%M", ""},
                      ParseCase{" 12-09-2026-08-07", " %m-%d-%Y-%H-%M-%S", ""},
                      // A day the month does not have is no date, not a day of the next month.
                      ParseCase{" 02-31-2026-08-07-20", " %m-%d-%Y-%H-%M-%S", ""},
                      ParseCase{" 13-01-2026-08-07-20", " %m-%d-%Y-%H-%M-%S", ""},
                      ParseCase{" 12-09-2026-08-07-20.txt", " %m-%d-%Y-%H-%M-%S", ""},
                      ParseCase{"Tue Mar 10 2026 09:45 AM", "%a %b %d %Y %I:%M %p", "2026-03-10T09:45:00"},
                      ParseCase{"", " %m-%d-%Y-%H-%M-%S", ""}));

TEST(DateFormatTest, ParsesWhatItFormats) {
    // The pattern goes no finer than seconds, so the start must not either: milliseconds would be
    // lost on the way and the comparison would fail.
    const QDateTime start(QDate(2026, 12, 9), QTime(8, 7, 20), Qt::LocalTime);
    const char* const form = " %m-%d-%Y-%H-%M-%S";
    EXPECT_EQ(DateFormat::parse(DateFormat::format(start, form), form), start);
}

} // namespace
