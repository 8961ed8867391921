/*
 * Turns a scheduled job into its archived key/value form and back, and supplies its defaults, its
 * partial copy, its matching rule and the English texts shown for it. A table pairs each archive
 * key with an encoder and a decoder; encodeKeys and decodeKeys walk a key list and look each key
 * up there, so list and table must agree. A decoder checks the stored kind and hands the setter a
 * zero, false, empty or invalid value when it does not fit, so one damaged field does not stop the
 * others from loading. Display texts are derived from the numeric codes on each call.
 */
#include "NorvaneScheduleItem.h"

#include "BrandIdentity.h"
#include "Clock.h"
#include "DateFormat.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Archived dates count seconds from 2001-01-01 00:00:00 UTC (the "NS.time" of a date object
// that was not decoded into a QDateTime, such as a calendar date written by an older program).
const qint64 referenceDateOffset = 978307200;

// Names the numeric kinds one by one, so a boolean or a text such as "42" is refused even though
// QVariant could convert both.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A 32-bit field: a number that does not fit (or is not finite) is taken as absent, as a
// value from another program's file is not trusted.
std::optional<int> decodeInteger(const QVariant& value) {
    // Has to come before the isNumber test, which refuses booleans; a flag stored as a boolean
    // thus still reads as 1 or 0 in an integer field.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (!isNumber(value))
        return std::nullopt;
    // The range is tested as a double, which holds each int value exactly. A 64-bit 4294967296
    // lies above the limit 2147483647 and is refused here instead of being cut down to 0 by the
    // cast below.
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    // The cast cuts a fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. It must stay behind
    // the range test, because converting an out-of-range double to int is undefined.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return int(number);
    return int(value.toLongLong());
}

// Absent, mistyped and out-of-range values come out as 0, which is not always the constructor's
// default: a frequency that cannot be read becomes 0 (once), not 2 (daily).
int decodeInt(const QVariant& value) {
    return decodeInteger(value).value_or(0);
}

// A number counts as true when its integer part is not zero: 2 gives true, while 0.5 is cut to 0
// and gives false. Text gives false, so the tunnel switch needs the extra step in decodeSSL.
bool decodeBool(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return decodeInteger(value).value_or(0) != 0;
}

// The tunnel switch: a boolean, or, in the uninstaller's older record, the text "YES" or "NO".
bool decodeSSL(const QVariant& value) {
    // Case is ignored, so "yes" switches it on; other text, "1" included, switches it off.
    if (value.typeId() == QMetaType::QString)
        return value.toString().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    return decodeBool(value);
}

// Only a real string passes. A stored number 42 becomes a null string here, where toString alone
// would have made it "42".
QString decodeString(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The stored instant with its fraction of a second dropped, in local time: the same result
// as printing the date with its zone offset and parsing the text back.
QDateTime wholeSecondsLocal(qint64 msecsSinceEpoch) {
    // Integer division cuts toward zero, so an instant before 1970 with a fraction has to step
    // back one more second: -1500 ms gives -1 with remainder -500, hence -2. 1500 ms gives 1, and
    // -2000 ms has no remainder and stays -2.
    qint64 seconds = msecsSinceEpoch / 1000;
    if (msecsSinceEpoch % 1000 < 0)
        --seconds;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

// Takes a date already decoded as a QDateTime or one still held as an archived object, and sends
// both through wholeSecondsLocal. Anything else gives an invalid QDateTime, which the item keeps
// as "no time".
QDateTime decodeDate(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? wholeSecondsLocal(date.toMSecsSinceEpoch()) : QDateTime();
    }
    if (value.userType() == qMetaTypeId<ArchivedObject>()) {
        // An absent "NS.time" yields an invalid QVariant, which isNumber refuses.
        const QVariant time = value.value<ArchivedObject>().fields.value("NS.time");
        if (!isNumber(time))
            return QDateTime();
        const double seconds = time.toDouble();
        // Far outside any schedule; also keeps the conversion below in range.
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
            return QDateTime();
        // Scales to milliseconds, floors, then moves the origin from 2001 to 1970: 0.75 becomes
        // 750 + 978307200000, and the 750 is dropped again. Flooring sends -0.0005 to -1 ms, so a
        // time just before 2001 lands in the second before it.
        return wholeSecondsLocal(qint64(std::floor(seconds * 1000.0)) + referenceDateOffset * 1000);
    }
    return QDateTime();
}

// Keeps order and duplicates and drops only the unusable entries; a value that is not a list gives
// no days. Booleans are dropped too, since decodeInteger would turn them into 0 or 1, that is
// Sunday or Monday. Numbers outside 0..6 are kept here and left out later by weekdayNames.
QList<int> decodeDays(const QVariant& value) {
    QList<int> days;
    if (value.typeId() != QMetaType::QVariantList)
        return days;
    for (const QVariant& entry : value.toList()) {
        if (const std::optional<int> day = decodeInteger(entry); day && entry.typeId() != QMetaType::Bool)
            days.append(*day);
    }
    return days;
}

// Builds a QVariantList because decodeDays accepts no other kind. An empty day list is still a
// valid value, so it is archived as an empty array, not left out.
QVariant encodeDays(const QList<int>& days) {
    QVariantList list;
    list.reserve(days.size());
    for (int day : days)
        list.append(day);
    return list;
}

// One archive key: how its value is written from the item and read back through its setter.
// A value written as invalid is left out of the archived object (no object).
struct KeyCodec {
    // Plain function pointers, so the lambdas in the table cannot capture anything; the item
    // always comes in as an argument.
    QVariant (*encode)(const NorvaneScheduleItem&);
    void (*decode)(NorvaneScheduleItem&, const QVariant&);
};

using Item = NorvaneScheduleItem;

// Built once, on the first call; the order of the entries means nothing, as archiveKeys sets the
// order. A key added to archiveKeys must be added here too: looking up an unknown key yields a
// codec with null function pointers, which encodeKeys and decodeKeys would call.
const QHash<QString, KeyCodec>& keyCodecs() {
    static const QHash<QString, KeyCodec> codecs{
        {"scheduleType",
         {[](const Item& i) -> QVariant { return i.scheduleType(); },
          [](Item& i, const QVariant& v) { i.setScheduleType(decodeInt(v)); }}},
        {"scheduleTime",
         {[](const Item& i) -> QVariant {
              // An invalid QDateTime put into a QVariant would still be a valid variant and get
              // stored, so a job without a time must return an empty QVariant.
              return i.scheduleTime().isValid() ? i.scheduleTime() : QVariant();
          },
          [](Item& i, const QVariant& v) { i.setScheduleTime(decodeDate(v)); }}},
        {"frequency",
         {[](const Item& i) -> QVariant { return i.frequency(); },
          [](Item& i, const QVariant& v) { i.setFrequency(decodeInt(v)); }}},
        {"status",
         {[](const Item& i) -> QVariant { return i.status(); },
          [](Item& i, const QVariant& v) { i.setStatus(decodeInt(v)); }}},
        {"destination",
         {[](const Item& i) -> QVariant { return i.destination(); },
          [](Item& i, const QVariant& v) { i.setDestination(decodeString(v)); }}},
        {"username",
         {[](const Item& i) -> QVariant { return i.username(); },
          [](Item& i, const QVariant& v) { i.setUsername(decodeString(v)); }}},
        {"norvaneUserName",
         {[](const Item& i) -> QVariant { return i.norvaneUserName(); },
          [](Item& i, const QVariant& v) { i.setNorvaneUserName(decodeString(v)); }}},
        {"emailids",
         {[](const Item& i) -> QVariant { return i.emailids(); },
          [](Item& i, const QVariant& v) { i.setEmailids(decodeString(v)); }}},
        {"displayDesktopNotification",
         {[](const Item& i) -> QVariant { return i.displayDesktopNotification(); },
          [](Item& i, const QVariant& v) { i.setDisplayDesktopNotification(decodeBool(v)); }}},
        {"shouldStartMissedScheduleBackup",
         {[](const Item& i) -> QVariant { return i.shouldStartMissedScheduleBackup(); },
          [](Item& i, const QVariant& v) { i.setShouldStartMissedScheduleBackup(decodeBool(v)); }}},
        {"sendEmailNotification",
         {[](const Item& i) -> QVariant { return i.sendEmailNotification(); },
          [](Item& i, const QVariant& v) { i.setSendEmailNotification(decodeBool(v)); }}},
        {"userAtServer",
         {[](const Item& i) -> QVariant { return i.userAtServer(); },
          [](Item& i, const QVariant& v) { i.setUserAtServer(decodeString(v)); }}},
        {"serverName",
         {[](const Item& i) -> QVariant { return i.serverName(); },
          [](Item& i, const QVariant& v) { i.setServerName(decodeString(v)); }}},
        {"quotaServerName",
         {[](const Item& i) -> QVariant { return i.quotaServername(); },
          [](Item& i, const QVariant& v) { i.setQuotaServerName(decodeString(v)); }}},
        {"password",
         {[](const Item& i) -> QVariant { return i.password(); },
          [](Item& i, const QVariant& v) { i.setPassword(decodeString(v)); }}},
        {"processReferenceFile",
         {[](const Item& i) -> QVariant { return i.processReferenceFile(); },
          [](Item& i, const QVariant& v) { i.setProcessReferenceFile(decodeString(v)); }}},
        {"isUseSSL",
         {[](const Item& i) -> QVariant { return i.isUseSSL(); },
          [](Item& i, const QVariant& v) {
              // setSSL compares with "YES" exactly, so the decoded flag is spelled out again. The
              // encoder writes a boolean, so a record read with the older text form is saved back
              // as a boolean.
              i.setSSL(decodeSSL(v) ? QStringLiteral("YES") : QStringLiteral("NO"));
          }}},
        {"scheduleTimeSettings",
         {[](const Item& i) -> QVariant { return i.scheduleTimeSettings(); },
          [](Item& i, const QVariant& v) { i.setScheduleTimeSettings(decodeInt(v)); }}},
        {"selectedDaysForSchedule",
         {[](const Item& i) -> QVariant { return encodeDays(i.selectedDaysForSchedule()); },
          [](Item& i, const QVariant& v) { i.setSelectedDaysForSchedule(decodeDays(v)); }}},
        {"sendLogExtract",
         {[](const Item& i) -> QVariant { return i.sendLogExtract(); },
          [](Item& i, const QVariant& v) { i.setSendLogExtract(decodeBool(v)); }}},
        {"notifyOnFailure",
         {[](const Item& i) -> QVariant { return i.notifyOnFailure(); },
          [](Item& i, const QVariant& v) { i.setNotifyOnFailure(decodeBool(v)); }}},
        {"isAutoSyncEnabled",
         {[](const Item& i) -> QVariant { return i.isAutoSyncEnabled(); },
          [](Item& i, const QVariant& v) { i.setIsAutoSyncEnabled(decodeBool(v)); }}},
    };
    return codecs;
}

// The position is the day number stored in selectedDaysForSchedule, so reordering the names would
// change the days shown for saved jobs.
const QStringList weekdays{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// What scheduledDays lists for an archived job whose own day list is empty.
const QStringList workdays{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};

} // namespace

// These values override the header's initialisers, which differ in places: frequency is 0 there
// and 2 here. sendLogExtract, notifyOnFailure and isBackupNow are not set here and rely on their
// false initialisers.
NorvaneScheduleItem::NorvaneScheduleItem() {
    setScheduleType(0);
    // Reads the clock at each construction, so two default items made at different moments can
    // compare unequal.
    setScheduleTime(Clock::now());
    setFrequency(2);
    setStatus(0);
    setDestination("My Norvane");
    setUsername("None");
    setNorvaneUserName("None");
    setEmailids("");
    setDisplayDesktopNotification(false);
    setShouldStartMissedScheduleBackup(false);
    setSendEmailNotification(false);
    setUserAtServer("");
    setServerName("");
    setPassword("");
    setProcessReferenceFile("");
    setSSL("NO");
    setScheduleTimeSettings(0);
    setSelectedDaysForSchedule({});
    setQuotaServerName("");
    setIsAutoSyncEnabled(false);
}

// A field whose key is missing from this list is neither saved nor loaded by encodeWithCoder and
// initWithCoder, even if keyCodecs has an entry for it.
const QStringList& NorvaneScheduleItem::archiveKeys() {
    static const QStringList keys{"scheduleType",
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
    return keys;
}

// The caller picks the keys and the class chain; each key must have an entry in keyCodecs.
ArchivedObject NorvaneScheduleItem::encodeKeys(const QStringList& keys, const QStringList& classes) const {
    ArchivedObject object;
    object.classes = classes;
    for (const QString& key : keys) {
        const QVariant value = keyCodecs().value(key).encode(*this);
        // Empty and null strings are valid variants and are written; of the encoders above, only
        // the one for scheduleTime can return an invalid value.
        if (value.isValid())
            object.fields.insert(key, value);
    }
    return object;
}

// Walks the full key list, not the fields present, so an absent key overwrites its property with
// 0, false, empty or no time. Keys in the map that the list does not hold are ignored.
void NorvaneScheduleItem::decodeKeys(const QVariantMap& fields) {
    for (const QString& key : archiveKeys())
        keyCodecs().value(key).decode(*this, fields.value(key));
}

ArchivedObject NorvaneScheduleItem::encodeWithCoder() const {
    return encodeKeys(archiveKeys(), {"NorvaneScheduleItem", "NSObject"});
}

// Only isBackupNow keeps its constructed value, as it has no key. An empty field map thus gives
// frequency 0 and an empty destination, not 2 and "My Norvane". The object's class chain is not
// checked.
NorvaneScheduleItem NorvaneScheduleItem::initWithCoder(const ArchivedObject& object) {
    NorvaneScheduleItem item;
    item.decodeKeys(object.fields);
    return item;
}

// A caller that needs the weekday list must set it afterwards, as ImmidiatelyRunSchedule does. A
// new member has to be added here by hand if the scheduler's copy is to carry it.
NorvaneScheduleItem NorvaneScheduleItem::copyWithZone() const {
    NorvaneScheduleItem copy;
    copy.setScheduleType(scheduleType());
    copy.setScheduleTime(scheduleTime());
    copy.setFrequency(frequency());
    copy.setStatus(status());
    copy.setDestination(destination());
    copy.setUsername(username());
    copy.setNorvaneUserName(norvaneUserName());
    copy.setUserAtServer(userAtServer());
    copy.setServerName(serverName());
    copy.setPassword(password());
    copy.setProcessReferenceFile(processReferenceFile());
    copy.setEmailids(emailids());
    copy.setQuotaServerName(quotaServername());
    copy.setDisplayDesktopNotification(displayDesktopNotification());
    copy.setShouldStartMissedScheduleBackup(shouldStartMissedScheduleBackup());
    copy.setSendEmailNotification(sendEmailNotification());
    copy.setSSL(isUseSSL() ? "YES" : "NO");
    copy.setSendLogExtract(sendLogExtract());
    copy.setNotifyOnFailure(notifyOnFailure());
    copy.setIsAutoSyncEnabled(isAutoSyncEnabled());
    return copy;
}

// Frequency, weekday list, server details, password and backup-set file are not compared, so jobs
// that differ only in those match. Passing false for compareNotifyOnFailure leaves that switch out
// as well.
bool NorvaneScheduleItem::matchesScheduleItem(const NorvaneScheduleItem& other,
                                              bool compareNotifyOnFailure) const {
    bool timesMatch = false;
    if (scheduleTime().isValid() && other.scheduleTime().isValid()) {
        // Counts from the other time to this one, so the direction matters: 10:00:30 here against
        // 10:00:00 there gives 30000 and matches, while the reverse gives -30000 and does not.
        // 60000 still matches, 60001 does not.
        const qint64 difference = other.scheduleTime().msecsTo(scheduleTime());
        timesMatch = difference >= 0 && difference <= 60 * 1000;
    } else {
        // Reached when at least one time is invalid, so the two flags are equal only when both
        // are.
        timesMatch = scheduleTime().isValid() == other.scheduleTime().isValid();
    }
    return scheduleType() == other.scheduleType() && timesMatch && status() == other.status() &&
           destination() == other.destination() && username() == other.username() &&
           emailids() == other.emailids() &&
           displayDesktopNotification() == other.displayDesktopNotification() &&
           shouldStartMissedScheduleBackup() == other.shouldStartMissedScheduleBackup() &&
           sendEmailNotification() == other.sendEmailNotification() &&
           sendLogExtract() == other.sendLogExtract() &&
           (!compareNotifyOnFailure || notifyOnFailure() == other.notifyOnFailure());
}

bool NorvaneScheduleItem::isEqualToScheduleItem(const NorvaneScheduleItem& other) const {
    return matchesScheduleItem(other, true);
}

bool NorvaneScheduleItem::compareScheduleItems(const NorvaneScheduleItem& other) const {
    return status() == other.status();
}

QString NorvaneScheduleItem::statusString() const {
    switch (status()) {
    case 0:
        return QString("");
    case 1:
        return "In progress";
    case 2:
        return "Canceled";
    case 3:
        return "Completed";
    // Reachable from a file, since decodeInt lets through any number that fits 32 bits.
    default:
        return "InvalidStatus";
    }
}

QString NorvaneScheduleItem::frequencyString() const {
    switch (frequency()) {
    case 0:
        return "Once";
    case 1:
        return "Hourly ";
    case 2:
        return "Daily";
    case 3:
        return "Weekdays";
    case 4:
        return "Monthly";
    case 5:
        // scheduledDays calls back here for frequencies other than 5. The two tests complement
        // each other, which ends the mutual call after one step; changing the 5 in only one of
        // them would make it endless.
        return scheduledDays();
    default:
        return "None";
    }
}

QString NorvaneScheduleItem::scheduleTypeString() const {
    switch (scheduleType()) {
    case 0:
        return "Backup";
    case 1:
        return "Restore";
    default:
        return QString();
    }
}

QString NorvaneScheduleItem::scheduleTimeString() const {
    if (!scheduleTime().isValid())
        return QString("");
    return DateFormat::format(scheduleTime(), "%a %b %d %Y %I:%M:%S %p");
}

// List order and duplicates are kept: {1, 1, 9, 0} gives Monday, Monday, Sunday. The range test
// also keeps at() within its bounds.
QStringList NorvaneScheduleItem::weekdayNames(const QList<int>& days) {
    QStringList names;
    for (int day : days)
        if (day >= 0 && day < weekdays.size())
            names.append(weekdays.at(day));
    return names;
}

QString NorvaneScheduleItem::scheduledDays() const {
    if (frequency() != 5)
        return frequencyString();
    // The item's own list settles it without reading the archive. If it holds only values outside
    // 0..6 the result is an empty text, not "None".
    if (!selectedDaysForSchedule().isEmpty())
        return weekdayNames(selectedDaysForSchedule()).join(",");
    QStringList names;
    bool matched = false;
    // Goes to the archive on each call. Jobs are chosen by username alone, whatever their
    // frequency, and a day chosen by two jobs is named twice.
    for (const NorvaneScheduleItem& stored : SchedulesArchive::read()) {
        if (stored.username() != username())
            continue;
        matched = true;
        names += stored.selectedDaysForSchedule().isEmpty() ? workdays
                                                            : weekdayNames(stored.selectedDaysForSchedule());
    }
    // matched is kept apart from names because a job with only out-of-range days matches but adds
    // no name; that gives an empty text, while no match gives "None".
    return matched ? names.join(",") : QString("None");
}

bool NorvaneScheduleItem::isNorvaneApplication() {
    return BrandIdentity::isNorvaneApplication();
}

QString NorvaneScheduleItem::applicationName() {
    return TSLocalizedString("ApplicationName");
}

QString NorvaneScheduleItem::pathForApplicationFile() {
    return TSLocalizedString("SchedulerSettingsFile");
}
