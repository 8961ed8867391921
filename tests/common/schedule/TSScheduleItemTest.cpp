/*
 * Checks how a TSScheduleItem in each of its three variants survives decoding, encoding,
 * comparison, copying and conversion to NorvaneScheduleItem. The helpers build the field map of
 * one variant, wrap it in an ArchivedObject and pass it through a plist below a temporary root, so
 * the tests that use them decode what a file really yields. The record names no variant: decoding
 * has to recover it from the keys that are present. Tests that create items or files set up a
 * TempRoot first.
 */
#include "TSScheduleItem.h"
#include "KeyedArchive.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

using Variant = TSScheduleItem::Variant;

// Held in UTC, while decoding returns local time. QDateTime compares instants, so the equality
// checks hold in whatever time zone the tests run.
const QDateTime storedTime(QDate(2023, 10, 2), QTime(18, 45, 12), Qt::UTC);

// An older record as each program wrote it: its own keys only, every value away from the
// defaults.
QVariantMap fieldsAsWrittenBy(Variant variant) {
    QVariantMap fields{{"scheduleType", 1},
                       {"scheduleTime", storedTime},
                       {"frequency", 5},
                       {"status", 2},
                       {"destination", "Studio"},
                       {"username", "old.user"},
                       {"emailids", "old@example.com"},
                       {"displayDesktopNotification", true},
                       {"shouldStartMissedScheduleBackup", true},
                       {"sendEmailNotification", true},
                       {"userAtServer", "old.user@s2.example.net"},
                       {"serverName", "s2.example.net"},
                       {"password", "\u00c2\u00c4"},
                       {"processReferenceFile", "/home/old/set.plist"},
                       {"isUseSSL", true},
                       {"scheduleTimeSettings", 3},
                       {"selectedDaysForSchedule", QVariantList{2, 4}},
                       {"quotaServerName", "q2.example.net"},
                       {"sendLogExtract", true}};
    // Nineteen keys are common, and each variant leaves out exactly one of the three optional
    // keys: 19 + 2 = 21. That one absent key is what tells the variants apart, so a key added here
    // for one variant must not blur this.
    if (variant != Variant::Application)
        fields.insert("norvaneUserName", "old.login");
    if (variant != Variant::Library)
        fields.insert("notifyOnFailure", true);
    if (variant != Variant::Monitor)
        fields.insert("isAutoSyncEnabled", true);
    return fields;
}

// All variants share the same class chain, so the class names give decoding no hint about the
// variant.
ArchivedObject recordAsWrittenBy(Variant variant) {
    return ArchivedObject{{"TSScheduleItem", "NSObject"}, fieldsAsWrittenBy(variant)};
}

// The record through a real archive file, as a program reading it meets it.
TSScheduleItem throughFile(const TempRoot& root, const ArchivedObject& object) {
    const QString path = root.path("older.plist");
    EXPECT_TRUE(KeyedArchive::writeArray(path, "Schedules", {QVariant::fromValue(object)}));
    const std::optional<QVariantList> array = KeyedArchive::readArray(path, "Schedules");
    // A fatal ASSERT needs a function returning void, so this one records the failure and goes on.
    // The check below then keeps first() from being called on an empty list and hands back a
    // default item.
    EXPECT_TRUE(array && array->size() == 1);
    if (!array || array->isEmpty())
        return TSScheduleItem();
    return TSScheduleItem::initWithCoder(array->first().value<ArchivedObject>());
}

const char* name(Variant variant) {
    switch (variant) {
    case Variant::Library:
        return "library";
    case Variant::Monitor:
        return "monitor";
    case Variant::Application:
        return "application";
    }
    // Reached only by a value that no case lists. GoogleTest does not accept an empty test name,
    // so a variant added to the suite needs its own case here.
    return "";
}

class EachVariant : public testing::TestWithParam<Variant> {};

} // namespace

// Runs each TEST_P once per variant, with the name as suffix, for example ".../library".
// GoogleTest requires these suffixes to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(TSScheduleItem, EachVariant,
                         testing::Values(Variant::Library, Variant::Monitor, Variant::Application),
                         [](const testing::TestParamInfo<Variant>& info) { return name(info.param); });

TEST_P(EachVariant, DecodesTheRecordItsProgramWroteWithEveryValue) {
    TempRoot root;
    const TSScheduleItem item = throughFile(root, recordAsWrittenBy(GetParam()));

    EXPECT_EQ(item.variant(), GetParam());
    EXPECT_EQ(item.scheduleType(), 1);
    EXPECT_EQ(item.scheduleTime(), storedTime);
    // The instant is the stored one, but the item holds it as local time, which the equality above
    // cannot show.
    EXPECT_EQ(item.scheduleTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(item.frequency(), 5);
    EXPECT_EQ(item.status(), 2);
    EXPECT_EQ(item.destination(), "Studio");
    EXPECT_EQ(item.username(), "old.user");
    // The optional keys follow the variant: where a record lacks one, the text decodes as empty
    // and the two switches further down as off.
    EXPECT_EQ(item.norvaneUserName(), GetParam() == Variant::Application ? QString() : QString("old.login"));
    EXPECT_EQ(item.emailids(), "old@example.com");
    EXPECT_TRUE(item.displayDesktopNotification());
    EXPECT_TRUE(item.shouldStartMissedScheduleBackup());
    EXPECT_TRUE(item.sendEmailNotification());
    EXPECT_EQ(item.userAtServer(), "old.user@s2.example.net");
    EXPECT_EQ(item.serverName(), "s2.example.net");
    EXPECT_EQ(item.password(), "\u00c2\u00c4");
    EXPECT_EQ(item.processReferenceFile(), "/home/old/set.plist");
    EXPECT_TRUE(item.isUseSSL());
    EXPECT_EQ(item.scheduleTimeSettings(), 3);
    EXPECT_EQ(item.selectedDaysForSchedule(), QList<int>({2, 4}));
    EXPECT_EQ(item.quotaServername(), "q2.example.net");
    EXPECT_TRUE(item.sendLogExtract());
    EXPECT_EQ(item.notifyOnFailure(), GetParam() != Variant::Library);
    EXPECT_EQ(item.isAutoSyncEnabled(), GetParam() != Variant::Monitor);
    // The record has no key for this flag, so a decoded item must start with it off.
    EXPECT_FALSE(item.isBackupNow());
}

TEST_P(EachVariant, EncodesItsOwnTwentyOneKeysAgain) {
    TempRoot root;
    const TSScheduleItem item = throughFile(root, recordAsWrittenBy(GetParam()));
    const ArchivedObject again = item.encodeWithCoder();

    EXPECT_EQ(again.classes, QStringList({"TSScheduleItem", "NSObject"}));
    EXPECT_EQ(again.fields.size(), 21);
    EXPECT_EQ(TSScheduleItem::archiveKeys(GetParam()).size(), 21);
    // The loop finds missing or changed values, since value() returns an invalid QVariant for an
    // absent key. Comparing the key lists afterwards finds extra keys; both maps are sorted, so
    // the order of insertion plays no part.
    QVariantMap expected = fieldsAsWrittenBy(GetParam());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(again.fields.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(QStringList(again.fields.keys()), QStringList(expected.keys()));
}

TEST_P(EachVariant, MissingSwitchesDecodeAsOff) {
    TempRoot root;
    ArchivedObject record = recordAsWrittenBy(GetParam());
    record.fields.remove("sendLogExtract");
    // Without its marker, a monitor record would keep only "norvaneUserName" of the three optional
    // keys, exactly like a library record that lost "isAutoSyncEnabled".
    const bool monitorKeepsNotify = GetParam() == Variant::Monitor;
    // Without "notifyOnFailure" a monitor record could not be told apart; keep its marker key.
    if (!monitorKeepsNotify)
        record.fields.remove("notifyOnFailure");
    record.fields.remove("isAutoSyncEnabled");
    const TSScheduleItem item = throughFile(root, record);

    EXPECT_FALSE(item.sendLogExtract());
    EXPECT_EQ(item.notifyOnFailure(), monitorKeepsNotify);
    EXPECT_FALSE(item.isAutoSyncEnabled());
    EXPECT_EQ(item.username(), "old.user");
}

// The comparison has a direction: a receiver 60 seconds later than the other item still equals it,
// but one 60 seconds earlier does not. Swapping receiver and argument can therefore change the
// answer.
TEST_P(EachVariant, EqualityHoldsForSixtySecondsAndNotForSixtyOne) {
    TempRoot root;
    TSScheduleItem other(GetParam());
    // Set before the copy is made, so both items share one time and the gaps below are exactly 60
    // and 61 seconds.
    other.setScheduleTime(storedTime);
    TSScheduleItem receiver = other;
    receiver.setScheduleTime(storedTime.addSecs(60));
    EXPECT_TRUE(receiver.isEqualToScheduleItem(other));
    EXPECT_FALSE(other.isEqualToScheduleItem(receiver));
    receiver.setScheduleTime(storedTime.addSecs(61));
    EXPECT_FALSE(receiver.isEqualToScheduleItem(other));

    receiver.setScheduleTime(storedTime);
    receiver.setNotifyOnFailure(!other.notifyOnFailure());
    EXPECT_EQ(receiver.isEqualToScheduleItem(other), GetParam() == Variant::Library)
        << "the library's record has no notifyOnFailure";
    // Starting again from the other item undoes the flipped switch, so only sendLogExtract can
    // cause the difference.
    receiver = other;
    receiver.setSendLogExtract(true);
    EXPECT_FALSE(receiver.isEqualToScheduleItem(other));
}

TEST(TSScheduleItem, DefaultsFollowTheVariant) {
    TempRoot root;
    EXPECT_EQ(TSScheduleItem(Variant::Library).destination(), "My Norvane");
    EXPECT_EQ(TSScheduleItem(Variant::Monitor).destination(), "MyTessary");
    EXPECT_EQ(TSScheduleItem(Variant::Application).destination(), "MyTessary");
    const TSScheduleItem item(Variant::Application);
    EXPECT_EQ(item.frequency(), 2);
    EXPECT_EQ(item.username(), "None");
    EXPECT_FALSE(item.isUseSSL());
    EXPECT_TRUE(item.selectedDaysForSchedule().isEmpty());
    // Only validity is checked, as the test fixes no particular default time.
    EXPECT_TRUE(item.scheduleTime().isValid());
}

TEST(TSScheduleItem, KeySetsOfThePrograms) {
    const QStringList library = TSScheduleItem::archiveKeys(Variant::Library);
    EXPECT_FALSE(library.contains("notifyOnFailure"));
    EXPECT_TRUE(library.contains("norvaneUserName"));
    // The position counts as well as the presence: the full list compared below also fixes the
    // order of the keys.
    EXPECT_EQ(library.last(), "isAutoSyncEnabled");
    const QStringList monitor = TSScheduleItem::archiveKeys(Variant::Monitor);
    EXPECT_FALSE(monitor.contains("isAutoSyncEnabled"));
    EXPECT_TRUE(monitor.contains("notifyOnFailure"));
    EXPECT_EQ(TSScheduleItem::archiveKeys(Variant::Application),
              QStringList({"scheduleType",
                           "scheduleTime",
                           "frequency",
                           "status",
                           "destination",
                           "username",
                           "emailids",
                           "displayDesktopNotification",
                           "shouldStartMissedScheduleBackup",
                           "sendEmailNotification",
                           "userAtServer",
                           "serverName",
                           "password",
                           "processReferenceFile",
                           "isUseSSL",
                           "scheduleTimeSettings",
                           "selectedDaysForSchedule",
                           "quotaServerName",
                           "sendLogExtract",
                           "notifyOnFailure",
                           "isAutoSyncEnabled"}));
}

// The monitor's copy is complete, while the other two variants drop the time settings, the
// selected days and the backup flag.
TEST(TSScheduleItem, CopyFollowsTheVariant) {
    TempRoot root;
    for (Variant variant : {Variant::Library, Variant::Monitor, Variant::Application}) {
        TSScheduleItem original = TSScheduleItem::initWithCoder(recordAsWrittenBy(variant));
        ASSERT_EQ(original.variant(), variant);
        // Decoding leaves this flag off, so it is switched on here; otherwise the check that a
        // copy drops it would pass without proving anything.
        original.setBackupNow(true);
        const TSScheduleItem copy = original.copyWithZone();
        SCOPED_TRACE(name(variant));

        EXPECT_EQ(copy.variant(), variant);
        EXPECT_EQ(copy.scheduleTime(), original.scheduleTime());
        EXPECT_EQ(copy.username(), original.username());
        EXPECT_EQ(copy.password(), original.password());
        EXPECT_EQ(copy.quotaServername(), original.quotaServername());
        EXPECT_TRUE(copy.isUseSSL());
        EXPECT_TRUE(copy.sendLogExtract());
        // Holds even for copies that lost their selected days and time settings, so for those
        // variants this comparison ignores both fields. The monitor's check below uses the
        // operator instead.
        EXPECT_TRUE(copy.isEqualToScheduleItem(original));
        if (variant == Variant::Monitor) {
            EXPECT_EQ(copy, original) << "the monitor's copy keeps every field";
        } else {
            EXPECT_EQ(copy.scheduleTimeSettings(), 0);
            EXPECT_TRUE(copy.selectedDaysForSchedule().isEmpty());
            EXPECT_FALSE(copy.isBackupNow());
            // Both switches keep the original's value: the library's record had no
            // notifyOnFailure, so it is off there before the copy too.
            EXPECT_EQ(copy.notifyOnFailure(), variant == Variant::Application);
            EXPECT_TRUE(copy.isAutoSyncEnabled());
        }
    }
}

TEST(TSScheduleItem, EmptySelectedDaysAreTheWorkdaysWithoutReadingTheArchive) {
    TempRoot root;
    // An item for the same user lies in the archive with a day list of its own. The item under
    // test must still answer from its own empty list.
    NorvaneScheduleItem stored;
    stored.setUsername("old.user");
    stored.setSelectedDaysForSchedule({0});
    ASSERT_TRUE(SchedulesArchive::write({stored}));

    TSScheduleItem item;
    item.setUsername("old.user");
    item.setFrequency(5);
    EXPECT_EQ(item.scheduledDays(), "Monday,Tuesday,Wednesday,Thursday,Friday");
    EXPECT_EQ(item.frequencyString(), "Monday,Tuesday,Wednesday,Thursday,Friday");
    // Days count from 1 for Monday to 7 for Sunday. The 0 names no day and is dropped, and the
    // rest come out in weekday order, so {7, 2, 0} gives "Tuesday,Sunday".
    item.setSelectedDaysForSchedule({7, 2, 0});
    EXPECT_EQ(item.scheduledDays(), "Tuesday,Sunday");
    // The day list is used with frequency 5; with 1 the selected days no longer matter. The
    // trailing space is part of the expected text.
    item.setFrequency(1);
    EXPECT_EQ(item.scheduledDays(), "Hourly ");
    EXPECT_EQ(item.statusString(), "");
}

TEST(TSScheduleItem, BecomesTheCurrentItemWithEveryField) {
    TempRoot root;
    TSScheduleItem older = TSScheduleItem::initWithCoder(recordAsWrittenBy(Variant::Monitor));
    // Switched on so that the check below proves the conversion does not carry this flag over.
    older.setBackupNow(true);
    const NorvaneScheduleItem current = older.toNorvaneScheduleItem();

    // The days are read from the encoded fields, which also shows that they reach the archive form
    // as a list of numbers.
    EXPECT_EQ(current.encodeWithCoder().fields.value("selectedDaysForSchedule"), QVariantList({2, 4}));
    EXPECT_EQ(current.scheduleTimeSettings(), 3);
    EXPECT_EQ(current.norvaneUserName(), "old.login");
    EXPECT_TRUE(current.notifyOnFailure());
    EXPECT_FALSE(current.isAutoSyncEnabled());
    EXPECT_FALSE(current.isBackupNow());
    EXPECT_EQ(current.scheduleTime(), storedTime);
    const ArchivedObject asCurrent = current.encodeWithCoder();
    EXPECT_EQ(asCurrent.className(), "NorvaneScheduleItem");
    // One key more than the 21 an older record holds.
    EXPECT_EQ(asCurrent.fields.size(), 22);
}
