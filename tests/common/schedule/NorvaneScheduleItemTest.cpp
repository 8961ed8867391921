/*
 * Checks a schedule item both as a value and as an archived object: its defaults, its encoded
 * form, its texts, its equality and its copies. Items travel to an ArchivedObject through
 * encodeWithCoder and back through initWithCoder, or through a whole file by way of
 * SchedulesArchive, and asDecoded works out what such a trip is expected to change. The tests that
 * write an archive make a TempRoot first. The fixed clock and the time zone outlast a single item,
 * so a test that sets one of them sets it again before it ends.
 */
#include "NorvaneScheduleItem.h"
#include "Clock.h"
#include "HostPaths.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The 400 ms matter: the test of the defaults expects this exact moment back, so a fresh item that
// cut its time to whole seconds would fail.
const QDateTime fixedNow(QDate(2024, 5, 17), QTime(9, 30, 15, 400), Qt::UTC);

// Every archived field away from its default, and the time with a fraction of a second and an
// offset that is not the local one.
NorvaneScheduleItem itemWithEveryField() {
    NorvaneScheduleItem item;
    item.setScheduleType(1);
    // 23:59:58.750 at an offset of 19800 s (+05:30) is 18:29:58.750 UTC, so the instant, the
    // offset and the fraction can each go wrong on their own.
    item.setScheduleTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 750), Qt::OffsetFromUTC, 19800));
    // Frequency 5 is the value whose text is built from the selected days, so it belongs with the
    // day list set further down.
    item.setFrequency(5);
    item.setStatus(3);
    item.setDestination("Office Mac");
    item.setUsername("storage.user");
    item.setNorvaneUserName("login@example.com");
    item.setUserAtServer("storage.user@s1.example.net");
    item.setServerName("s1.example.net");
    // The three escapes need two, three and three bytes in UTF-8, and the last two lie outside
    // Latin-1, so a narrowing conversion anywhere on the way would change the text.
    item.setPassword(tessaryExtension::encryptedString("pa\u00dfw\u20ac\u9000rd"));
    // The space and the double quotes inside the path show whether the archive file keeps
    // characters that a text format may have to escape.
    item.setProcessReferenceFile("/home/ann/.local/share/norvane/BackupSet \"x\".plist");
    item.setEmailids("a@example.com,b@example.com");
    item.setQuotaServerName("quota.example.net");
    item.setDisplayDesktopNotification(true);
    item.setShouldStartMissedScheduleBackup(true);
    item.setSendEmailNotification(true);
    item.setSSL("YES");
    item.setScheduleTimeSettings(4);
    item.setSelectedDaysForSchedule({0, 3, 6});
    item.setSendLogExtract(true);
    item.setNotifyOnFailure(true);
    item.setIsAutoSyncEnabled(true);
    return item;
}

// What comes back from an archive: whole seconds, in local time, no run-now marker.
NorvaneScheduleItem asDecoded(NorvaneScheduleItem item) {
    // Rounds down to the whole second, also before 1970. Integer division cuts towards zero, so
    // -1250 ms gives -1 with a remainder of -250, and the extra 1 makes it -2; 1250 ms simply
    // gives 1.
    const qint64 ms = item.scheduleTime().toMSecsSinceEpoch();
    item.setScheduleTime(QDateTime::fromSecsSinceEpoch(ms / 1000 - (ms % 1000 < 0 ? 1 : 0), Qt::LocalTime));
    // The run-now marker is not among the archived keys, so an item that had it set must be
    // expected back without it.
    item.setBackupNow(false);
    return item;
}

// Changes the zone for the whole process. tzset makes the C library read TZ again; without it
// local times could still be worked out in the earlier zone. The caller has to set a zone again
// when it is done.
void useTimeZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

} // namespace

TEST(NorvaneScheduleItem, FreshItemHasTheDefaultTable) {
    TempRoot root;
    Clock::setFixedNow(fixedNow);
    const NorvaneScheduleItem item;
    // The fixed time is withdrawn before the checks, so the item must have stored its time when it
    // was constructed instead of asking the clock on each call.
    Clock::setFixedNow(QDateTime());

    EXPECT_EQ(item.scheduleType(), 0);
    EXPECT_EQ(item.scheduleTime(), fixedNow);
    // 2 is the daily frequency, so a fresh item is a daily one, while a decoded item that lacks
    // the key gets 0.
    EXPECT_EQ(item.frequency(), 2);
    EXPECT_EQ(item.status(), 0);
    EXPECT_EQ(item.destination(), "My Norvane");
    EXPECT_EQ(item.username(), "None");
    EXPECT_EQ(item.norvaneUserName(), "None");
    // QString treats a null and an empty string as equal in a comparison, so isNull is checked
    // apart. Defaults are empty but not null; texts decoded from absent keys are null.
    for (const QString& empty : {item.userAtServer(), item.serverName(), item.password(),
                                 item.processReferenceFile(), item.emailids(), item.quotaServername()}) {
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_FALSE(empty.isNull());
    }
    for (bool off : {item.displayDesktopNotification(), item.shouldStartMissedScheduleBackup(),
                     item.sendEmailNotification(), item.isUseSSL(), item.isBackupNow(), item.sendLogExtract(),
                     item.notifyOnFailure(), item.isAutoSyncEnabled()})
        EXPECT_FALSE(off);
    EXPECT_EQ(item.scheduleTimeSettings(), 0);
    EXPECT_TRUE(item.selectedDaysForSchedule().isEmpty());
}

TEST(NorvaneScheduleItem, EncodesTheTwentyTwoKeysWithTheirKinds) {
    TempRoot root;
    NorvaneScheduleItem item = itemWithEveryField();
    // The marker is switched on so that its absence from the stored keys shows it is left out on
    // purpose, and not just because it was false.
    item.setBackupNow(true);
    const ArchivedObject object = item.encodeWithCoder();

    // The class list runs from the item's own class to its base, the same shape the decoding tests
    // build by hand.
    EXPECT_EQ(object.classes, QStringList({"NorvaneScheduleItem", "NSObject"}));
    const QStringList expectedKeys{"scheduleType",
                                   "scheduleTime",
                                   "frequency",
                                   "status",
                                   "destination",
                                   "username",
                                   "norvaneUserName",
                                   "emailids",
                                   "displayDesktopNotification",
                                   "shouldStartMissedScheduleBackup",
                                   "sendEmailNotification",
                                   "userAtServer",
                                   "serverName",
                                   "quotaServerName",
                                   "password",
                                   "processReferenceFile",
                                   "isUseSSL",
                                   "scheduleTimeSettings",
                                   "selectedDaysForSchedule",
                                   "sendLogExtract",
                                   "notifyOnFailure",
                                   "isAutoSyncEnabled"};
    // archiveKeys is compared in its declared order. The stored fields are compared with a sorted
    // copy instead, because their keys come out in ascending order whatever order they were put
    // in.
    EXPECT_EQ(NorvaneScheduleItem::archiveKeys(), expectedKeys);
    QStringList stored = object.fields.keys();
    QStringList sortedExpected = expectedKeys;
    sortedExpected.sort();
    EXPECT_EQ(stored, sortedExpected) << "isBackupNow is never stored";

    // The kind is checked and not just the value, since QVariant converts freely: a number stored
    // as text would still pass a toInt comparison but would be refused when decoded.
    for (const char* key : {"scheduleType", "frequency", "status", "scheduleTimeSettings"})
        EXPECT_EQ(object.fields.value(key).typeId(), QMetaType::Int) << key;
    for (const char* key :
         {"displayDesktopNotification", "shouldStartMissedScheduleBackup", "sendEmailNotification",
          "isUseSSL", "sendLogExtract", "notifyOnFailure", "isAutoSyncEnabled"})
        EXPECT_EQ(object.fields.value(key).typeId(), QMetaType::Bool) << key;
    EXPECT_EQ(object.fields.value("scheduleTime").typeId(), QMetaType::QDateTime);
    EXPECT_EQ(object.fields.value("selectedDaysForSchedule").toList(), QVariantList({0, 3, 6}));
    EXPECT_EQ(object.fields.value("norvaneUserName").toString(), "login@example.com");
    EXPECT_EQ(object.fields.value("quotaServerName").toString(), "quota.example.net");
}

TEST(NorvaneScheduleItem, EveryKeyRoundTripsThroughTheArchiveFile) {
    TempRoot root;
    NorvaneScheduleItem full = itemWithEveryField();
    full.setBackupNow(true);
    // Kept in a variable because its time is taken from the clock during construction; a second
    // default item made for the comparison could hold another time.
    NorvaneScheduleItem defaults;
    NorvaneScheduleItem otherSwitches;
    otherSwitches.setSSL("NO");
    otherSwitches.setDisplayDesktopNotification(true);
    // The days run downwards to show that the archive keeps the list's order and does not sort it.
    otherSwitches.setSelectedDaysForSchedule({6, 5, 4, 3, 2, 1, 0});
    // The .999 tells cutting from rounding: 12:00:00.999 has to come back as 12:00:00, not as
    // 12:00:01.
    otherSwitches.setScheduleTime(QDateTime(QDate(1999, 12, 31), QTime(12, 0, 0, 999), Qt::UTC));

    ASSERT_TRUE(SchedulesArchive::write({full, defaults, otherSwitches}));
    const QList<NorvaneScheduleItem> read = SchedulesArchive::read();

    // Stops the test on a wrong count, since the checks below index the list up to 2.
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0], asDecoded(full));
    EXPECT_EQ(read[1], asDecoded(defaults));
    EXPECT_EQ(read[2], asDecoded(otherSwitches));
    // Decrypts what was read, so the stored text must have survived the file unchanged and still
    // yield the characters outside ASCII.
    EXPECT_EQ(tessaryExtension::decryptedString(read[0].password()), "pa\u00dfw\u20ac\u9000rd");
}

TEST(NorvaneScheduleItem, TimeComesBackWithWholeSecondsAndTheLocalOffset) {
    TempRoot root;
    // The zone is set before decoding, because a decoded time is a local one and takes its offset
    // from the zone in force.
    useTimeZone("Asia/Kolkata");
    NorvaneScheduleItem item;
    // 18:29:58.750 UTC is 23:59:58.750 in the zone; written with an offset of +02:00.
    item.setScheduleTime(QDateTime(QDate(2024, 2, 29), QTime(20, 29, 58, 750), Qt::OffsetFromUTC, 2 * 3600));
    const NorvaneScheduleItem decoded = NorvaneScheduleItem::initWithCoder(item.encodeWithCoder());
    const QDateTime time = decoded.scheduleTime();

    // A local time is read in the zone in force, so everything is checked before going back.
    EXPECT_EQ(time, QDateTime(QDate(2024, 2, 29), QTime(18, 29, 58), Qt::UTC));
    EXPECT_EQ(time.timeSpec(), Qt::LocalTime);
    // India is 5.5 hours ahead of UTC, and 5.5 * 3600 = 19800. The +02:00 the time was written
    // with is gone; just the instant is kept.
    EXPECT_EQ(time.offsetFromUtc(), 19800);
    EXPECT_EQ(time.time(), QTime(23, 59, 58));
    EXPECT_EQ(decoded.scheduleTimeString(), "Thu Feb 29 2024 11:59:58 PM");
    // The tests that follow in this process run in UTC from here on, not in the zone that was in
    // force before.
    useTimeZone("UTC");
}

TEST(NorvaneScheduleItem, DateObjectsOfOlderWritersDecode) {
    TempRoot root;
    // A calendar date kept as an object with its own time field (seconds since 2001).
    ArchivedObject calendarDate{{"NSCalendarDate", "NSDate", "NSObject"}, {{"NS.time", 100.75}}};
    // The object holds nothing but the time, so decoding must cope with the other keys being
    // absent. The date's first class is not NSDate, so its time has to be accepted for a subclass
    // too. 100.75 s after the start of 2001 loses its fraction and gives 100 s, which is 00:01:40.
    ArchivedObject object{{"NorvaneScheduleItem", "NSObject"},
                          {{"scheduleTime", QVariant::fromValue(calendarDate)}}};
    EXPECT_EQ(NorvaneScheduleItem::initWithCoder(object).scheduleTime(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), Qt::UTC));

    // Four values that are no usable date: a text, a bare number, a date object whose time is
    // text, and one whose time is a number far beyond what 64-bit milliseconds can hold.
    for (const QVariant& broken : {QVariant(QString("2024-01-01")), QVariant(qint64(5)),
                                   QVariant::fromValue(ArchivedObject{{"NSDate"}, {{"NS.time", "x"}}}),
                                   QVariant::fromValue(ArchivedObject{{"NSDate"}, {{"NS.time", 1e300}}})}) {
        object.fields["scheduleTime"] = broken;
        // A broken date gives an invalid time and not the current one, so a damaged job cannot
        // look as if it were due now.
        EXPECT_FALSE(NorvaneScheduleItem::initWithCoder(object).scheduleTime().isValid())
            << broken.typeName();
    }
}

TEST(NorvaneScheduleItem, AbsentOrWrongKindKeysDecodeAsNothing) {
    TempRoot root;
    // Decoding does not fall back on the constructor's defaults. Frequency is 0 here and not 2,
    // the time is invalid and not the clock's, and the destination is null and not "My Norvane".
    const NorvaneScheduleItem empty =
        NorvaneScheduleItem::initWithCoder(ArchivedObject{{"NorvaneScheduleItem", "NSObject"}, {}});
    EXPECT_EQ(empty.frequency(), 0);
    EXPECT_EQ(empty.scheduleType(), 0);
    EXPECT_FALSE(empty.scheduleTime().isValid());
    EXPECT_TRUE(empty.destination().isNull());
    EXPECT_TRUE(empty.username().isNull());
    EXPECT_FALSE(empty.isUseSSL());
    EXPECT_FALSE(empty.sendLogExtract());
    EXPECT_FALSE(empty.notifyOnFailure());
    EXPECT_FALSE(empty.isAutoSyncEnabled());
    EXPECT_TRUE(empty.selectedDaysForSchedule().isEmpty());

    // One value of an unfitting or borderline kind for each key. 1 << 40 is 1099511627776, above
    // the 32-bit limit of 2147483647. NaN has no integer value, and casting it to int is undefined
    // in C++, so it has to be caught before any cast.
    const ArchivedObject odd{{"NorvaneScheduleItem", "NSObject"},
                             {{"frequency", qint64(1) << 40},
                              {"status", QString("1")},
                              {"scheduleType", 1.9},
                              {"scheduleTimeSettings", std::numeric_limits<double>::quiet_NaN()},
                              {"destination", qint64(3)},
                              {"username", QVariantList{"x"}},
                              {"isUseSSL", qint64(1)},
                              {"sendLogExtract", QString("YES")},
                              {"notifyOnFailure", true},
                              {"selectedDaysForSchedule", QVariantList{1, QString("2"), true, 9, 5.0}}}};
    const NorvaneScheduleItem item = NorvaneScheduleItem::initWithCoder(odd);
    EXPECT_EQ(item.frequency(), 0) << "out of the 32-bit range";
    EXPECT_EQ(item.status(), 0);
    // 1.9 is cut to 1, not rounded to 2.
    EXPECT_EQ(item.scheduleType(), 1);
    EXPECT_EQ(item.scheduleTimeSettings(), 0);
    EXPECT_TRUE(item.destination().isNull());
    EXPECT_TRUE(item.username().isNull());
    // Switches accept a number as well as a bool, but no text: the stored 1 counts as on, while
    // "YES" for sendLogExtract leaves that switch off.
    EXPECT_TRUE(item.isUseSSL()) << "a stored 1 is a YES";
    EXPECT_FALSE(item.sendLogExtract());
    EXPECT_TRUE(item.notifyOnFailure());
    // From 1, "2", true, 9 and 5.0 the text and the bool are dropped and 5.0 becomes 5. The 9
    // stays although it is no weekday; decoding checks the kind of an entry, not its range.
    EXPECT_EQ(item.selectedDaysForSchedule(), QList<int>({1, 9, 5}));
}

TEST(NorvaneScheduleItem, SslSwitchIsOnOnlyForYes) {
    NorvaneScheduleItem item;
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"YES", true}, {"NO", false}, {"yes", false}, {"YES ", false}, {"", false}, {"1", false}};
    for (const auto& c : cases) {
        // Switched on first, so that each text expected to give false has to turn the switch off
        // and cannot pass on a value left from the turn before.
        item.setSSL("YES");
        item.setSSL(c.text);
        EXPECT_EQ(item.isUseSSL(), c.on) << c.text;
    }
}

TEST(NorvaneScheduleItem, TextForms) {
    TempRoot root;
    NorvaneScheduleItem item;
    // Status 0 has an empty text, 1 to 3 have names, and values on either side of that range share
    // one fallback.
    const struct {
        int status;
        QString text;
    } statuses[] = {{0, ""},          {1, "In progress"},   {2, "Canceled"},
                    {3, "Completed"}, {4, "InvalidStatus"}, {-1, "InvalidStatus"}};
    for (const auto& c : statuses) {
        item.setStatus(c.status);
        EXPECT_EQ(item.statusString(), c.text) << c.status;
    }
    // "Hourly " ends in a space, and the comparison is exact. 5 is absent because its text depends
    // on the selected days, which have tests of their own.
    const struct {
        int frequency;
        QString text;
    } frequencies[] = {{0, "Once"},    {1, "Hourly "}, {2, "Daily"}, {3, "Weekdays"},
                       {4, "Monthly"}, {6, "None"},    {7, "None"},  {-1, "None"}};
    for (const auto& c : frequencies) {
        item.setFrequency(c.frequency);
        EXPECT_EQ(item.frequencyString(), c.text) << c.frequency;
        // Outside frequency 5 both methods must give the same text, so a new frequency name has to
        // reach the two of them.
        EXPECT_EQ(item.scheduledDays(), c.text) << c.frequency;
    }
    item.setScheduleType(0);
    EXPECT_EQ(item.scheduleTypeString(), "Backup");
    item.setScheduleType(1);
    EXPECT_EQ(item.scheduleTypeString(), "Restore");
    item.setScheduleType(2);
    // An unknown type gives a null string, unlike an unknown status or frequency, which gets a
    // readable word.
    EXPECT_TRUE(item.scheduleTypeString().isNull());

    // Midnight is hour 12 in the 12-hour form, so 00:05:09 becomes 12:05:09 AM. The day keeps its
    // leading zero, as in "Mar 04".
    item.setScheduleTime(QDateTime(QDate(2024, 3, 4), QTime(0, 5, 9), Qt::UTC));
    EXPECT_EQ(item.scheduleTimeString(), "Mon Mar 04 2024 12:05:09 AM");
    item.setScheduleTime(QDateTime(QDate(2023, 12, 31), QTime(13, 0, 0), Qt::UTC));
    EXPECT_EQ(item.scheduleTimeString(), "Sun Dec 31 2023 01:00:00 PM");
    item.setScheduleTime(QDateTime());
    // An invalid time gives an empty text instead of a made-up date.
    EXPECT_EQ(item.scheduleTimeString(), "");
}

TEST(NorvaneScheduleItem, TextFormsNeverShowThePassword) {
    TempRoot root;
    // Made before the item is built, written and read, so that lines traced along the way are
    // caught.
    TraceCapture trace;
    NorvaneScheduleItem item = itemWithEveryField();
    // Replaces the encrypted password with plain text that can be searched for; encrypted text
    // would hide a leak from the check below.
    item.setPassword("Secret-1");
    const QStringList texts{item.statusString(), item.frequencyString(), item.scheduleTypeString(),
                            item.scheduleTimeString(), item.scheduledDays()};
    // Written and read back so that trace lines from both directions are searched along with the
    // texts.
    ASSERT_TRUE(SchedulesArchive::write({item}));
    SchedulesArchive::read();
    for (const QString& text : texts + trace.lines())
        EXPECT_FALSE(text.contains("Secret-1")) << text.toStdString();
}

TEST(NorvaneScheduleItem, SelectedDaysNameTheWeekdaysInListOrder) {
    TempRoot root;
    NorvaneScheduleItem item;
    item.setFrequency(5);
    // Day 0 is Sunday and 6 is Saturday, and the names follow the list's order, so {6, 0} gives
    // Saturday first. Numbers outside 0 to 6 are skipped: {7, 2} leaves just Tuesday. {-1, 7}
    // gives an empty text and not "None", because the list itself is not empty.
    const struct {
        QList<int> days;
        QString text;
    } cases[] = {{{1, 3, 5}, "Monday,Wednesday,Friday"},
                 {{7, 2}, "Tuesday"},
                 {{6, 0}, "Saturday,Sunday"},
                 {{-1, 7}, ""},
                 {{0, 1, 2, 3, 4, 5, 6}, "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday"}};
    for (const auto& c : cases) {
        item.setSelectedDaysForSchedule(c.days);
        EXPECT_EQ(item.scheduledDays(), c.text);
        EXPECT_EQ(item.frequencyString(), c.text);
    }
}

TEST(NorvaneScheduleItem, EmptySelectedDaysGatherTheArchivedJobsOfTheSameUser) {
    TempRoot root;
    NorvaneScheduleItem item;
    item.setFrequency(5);
    item.setUsername("ann");
    // With no days of its own the item turns to the archive, and with no archive to read it ends
    // at "None".
    EXPECT_EQ(item.scheduledDays(), "None") << "no archive";

    NorvaneScheduleItem weekend;
    weekend.setUsername("ann");
    // The item asked about is never written itself; ann's stored jobs are found by the username.
    // This one still has frequency 2 from its constructor, the same value noDays sets explicitly.
    weekend.setSelectedDaysForSchedule({0, 6});
    NorvaneScheduleItem someoneElse;
    someoneElse.setUsername("bob");
    someoneElse.setSelectedDaysForSchedule({3});
    NorvaneScheduleItem noDays;
    noDays.setUsername("ann");
    noDays.setFrequency(2);
    ASSERT_TRUE(SchedulesArchive::write({weekend, someoneElse, noDays}));

    // Names stand in the order they are first met and appear once. Sunday and Saturday lead
    // because weekend lists {0, 6}; sorting by day number would have put Saturday last.
    EXPECT_EQ(item.scheduledDays(), "Sunday,Saturday,Monday,Tuesday,Wednesday,Thursday,Friday");
    EXPECT_EQ(item.frequencyString(), item.scheduledDays());
    item.setUsername("carol");
    EXPECT_EQ(item.scheduledDays(), "None");
}

TEST(NorvaneScheduleItem, EqualityAllowsTheReceiverUpToSixtySecondsLater) {
    TempRoot root;
    const QDateTime base(QDate(2024, 1, 31), QTime(10, 0, 0), Qt::UTC);
    // The receiver's time minus the other's has to lie between 0 and 60000 ms, both ends included.
    // 60001 fails, so the difference is not cut to whole seconds first, which would turn it into
    // 60.
    const struct {
        qint64 receiverLaterByMs;
        bool equal;
    } cases[] = {{0, true},      {1000, true},   {59999, true},  {60000, true},
                 {60001, false}, {61000, false}, {-1000, false}, {-1, false}};
    NorvaneScheduleItem other = itemWithEveryField();
    other.setScheduleTime(base);
    for (const auto& c : cases) {
        NorvaneScheduleItem receiver = other;
        receiver.setScheduleTime(base.addMSecs(c.receiverLaterByMs));
        EXPECT_EQ(receiver.isEqualToScheduleItem(other), c.equal) << c.receiverLaterByMs;
    }
    // The same pair the other way round: 60 s earlier is no match.
    NorvaneScheduleItem later = other;
    later.setScheduleTime(base.addSecs(60));
    EXPECT_TRUE(later.isEqualToScheduleItem(other));
    // The comparison is not symmetric, so swapping receiver and argument can change the answer;
    // callers must keep the order.
    EXPECT_FALSE(other.isEqualToScheduleItem(later));
    // A time in another zone is compared as the instant it stands for.
    later.setScheduleTime(QDateTime(QDate(2024, 1, 31), QTime(11, 0, 30), Qt::OffsetFromUTC, 3600));
    // 11:00:30 at +01:00 is 10:00:30 UTC, 30 s after base and so inside the window, although the
    // clock faces differ by an hour.
    EXPECT_TRUE(later.isEqualToScheduleItem(other));

    NorvaneScheduleItem noTime = other;
    noTime.setScheduleTime(QDateTime());
    // One missing time never matches a present one, whichever side it is on, but two missing times
    // do match.
    EXPECT_FALSE(noTime.isEqualToScheduleItem(other));
    EXPECT_FALSE(other.isEqualToScheduleItem(noTime));
    EXPECT_TRUE(noTime.isEqualToScheduleItem(noTime));
}

TEST(NorvaneScheduleItem, EqualityComparesOnlyItsFields) {
    TempRoot root;
    const NorvaneScheduleItem base = itemWithEveryField();
    using Change = void (*)(NorvaneScheduleItem&);
    // Each change moves one field away from the value itemWithEveryField gave it. Lambdas without
    // captures convert to plain function pointers, which lets them share an array.
    const Change compared[] = {
        [](NorvaneScheduleItem& i) { i.setScheduleType(0); },
        [](NorvaneScheduleItem& i) { i.setStatus(1); },
        [](NorvaneScheduleItem& i) { i.setDestination("Other"); },
        [](NorvaneScheduleItem& i) { i.setUsername("other"); },
        [](NorvaneScheduleItem& i) { i.setEmailids("c@example.com"); },
        [](NorvaneScheduleItem& i) { i.setDisplayDesktopNotification(false); },
        [](NorvaneScheduleItem& i) { i.setShouldStartMissedScheduleBackup(false); },
        [](NorvaneScheduleItem& i) { i.setSendEmailNotification(false); },
        [](NorvaneScheduleItem& i) { i.setSendLogExtract(false); },
        [](NorvaneScheduleItem& i) { i.setNotifyOnFailure(false); },
    };
    for (const Change change : compared) {
        NorvaneScheduleItem changed = base;
        change(changed);
        // The times are identical here, so the one-sided time window plays no part and both
        // directions must fail because of the changed field.
        EXPECT_FALSE(changed.isEqualToScheduleItem(base));
        EXPECT_FALSE(base.isEqualToScheduleItem(changed));
    }
    // Two items that differ in these still count as the same job. A field that begins to matter
    // for equality has to move to the list above.
    const Change ignored[] = {
        [](NorvaneScheduleItem& i) { i.setFrequency(2); },
        [](NorvaneScheduleItem& i) { i.setSelectedDaysForSchedule({}); },
        [](NorvaneScheduleItem& i) { i.setServerName("x"); },
        [](NorvaneScheduleItem& i) { i.setUserAtServer("x"); },
        [](NorvaneScheduleItem& i) { i.setQuotaServerName("x"); },
        [](NorvaneScheduleItem& i) { i.setPassword("x"); },
        [](NorvaneScheduleItem& i) { i.setProcessReferenceFile("x"); },
        [](NorvaneScheduleItem& i) { i.setNorvaneUserName("x"); },
        [](NorvaneScheduleItem& i) { i.setSSL("NO"); },
        [](NorvaneScheduleItem& i) { i.setScheduleTimeSettings(0); },
        [](NorvaneScheduleItem& i) { i.setIsAutoSyncEnabled(false); },
        [](NorvaneScheduleItem& i) { i.setBackupNow(true); },
    };
    for (const Change change : ignored) {
        NorvaneScheduleItem changed = base;
        change(changed);
        EXPECT_TRUE(changed.isEqualToScheduleItem(base));
    }

    NorvaneScheduleItem otherStatus = base;
    otherStatus.setStatus(0);
    EXPECT_FALSE(otherStatus.compareScheduleItems(base));
    // compareScheduleItems looks at the status alone: this item is a default one apart from its
    // status, and it still matches.
    NorvaneScheduleItem sameStatus;
    sameStatus.setStatus(base.status());
    EXPECT_TRUE(sameStatus.compareScheduleItems(base));
}

TEST(NorvaneScheduleItem, CopyLeavesTimeSettingsDaysAndRunNowAtTheirDefaults) {
    TempRoot root;
    NorvaneScheduleItem original = itemWithEveryField();
    original.setBackupNow(true);
    const NorvaneScheduleItem copy = original.copyWithZone();

    // The expected copy is built from the original by resetting just the three fields that are not
    // carried over, so any other field lost in copying makes the comparison fail.
    NorvaneScheduleItem expected = original;
    expected.setScheduleTimeSettings(0);
    expected.setSelectedDaysForSchedule({});
    expected.setBackupNow(false);
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(copy.scheduleTime(), original.scheduleTime());

    NorvaneScheduleItem sslOff = original;
    // Off has to be copied as well as on, in case the switch passes through its "YES" and "NO"
    // texts on the way.
    sslOff.setSSL("NO");
    EXPECT_FALSE(sslOff.copyWithZone().isUseSSL());
}

TEST(NorvaneScheduleItem, ApplicationAndArchivePathComeFromTheConfiguration) {
    TempRoot root;
    EXPECT_EQ(NorvaneScheduleItem::applicationName(), "Norvane for Linux");
    EXPECT_TRUE(NorvaneScheduleItem::isNorvaneApplication());
    EXPECT_EQ(NorvaneScheduleItem::pathForApplicationFile(),
              HostPaths::applicationSupportFolder() + "/Scheduler/Schedules.plist");
}

TEST(NorvaneScheduleItem, OtherBrandIsNotTheNorvaneApplication) {
    // The argument picks the brand, and the name and the brand check both follow it; a TempRoot
    // made without one gives Norvane.
    TempRoot root("tessary");
    EXPECT_EQ(NorvaneScheduleItem::applicationName(), "Tessary for Linux");
    EXPECT_FALSE(NorvaneScheduleItem::isNorvaneApplication());
}
