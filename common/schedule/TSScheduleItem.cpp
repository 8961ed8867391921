/*
 * Decodes, copies, compares and describes the older schedule record on top of its private base
 * NorvaneScheduleItem, which holds the fields and does the key-by-key coding. The variant fixed at
 * construction steers the rest: initWithCoder works it out from the keys present before it
 * decodes, and encodeWithCoder, copyWithZone and the comparison follow it. toNorvaneScheduleItem
 * is the way out to the current type and drops the variant.
 */
#include "TSScheduleItem.h"

namespace {

QStringList keysWithout(const QString& left) {
    QStringList keys = NorvaneScheduleItem::archiveKeys();
    keys.removeOne(left);
    return keys;
}

} // namespace

TSScheduleItem::TSScheduleItem(Variant variant) : mVariant(variant) {
    if (variant != Variant::Library)
        setDestination("MyTessary");
}

const QStringList& TSScheduleItem::archiveKeys(Variant variant) {
    static const QStringList library = keysWithout("notifyOnFailure");
    static const QStringList monitor = keysWithout("isAutoSyncEnabled");
    // Written out by hand, so a key added to NorvaneScheduleItem::archiveKeys() reaches the other
    // two lists but not this one.
    static const QStringList application{"scheduleType",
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
                                         "isAutoSyncEnabled"};
    switch (variant) {
    case Variant::Monitor:
        return monitor;
    case Variant::Application:
        return application;
    case Variant::Library:
        break;
    }
    return library;
}

TSScheduleItem::Variant TSScheduleItem::variantOf(const ArchivedObject& object) {
    // Tested first, so an object that lacks "norvaneUserName" is Application whichever of the
    // other two keys it has, even one with no keys at all.
    if (!object.fields.contains("norvaneUserName"))
        return Variant::Application;
    if (object.fields.contains("notifyOnFailure") && !object.fields.contains("isAutoSyncEnabled"))
        return Variant::Monitor;
    return Variant::Library;
}

ArchivedObject TSScheduleItem::encodeWithCoder() const {
    return encodeKeys(archiveKeys(mVariant), {"TSScheduleItem", "NSObject"});
}

TSScheduleItem TSScheduleItem::initWithCoder(const ArchivedObject& object) {
    TSScheduleItem item(variantOf(object));
    item.decodeKeys(object.fields);
    return item;
}

TSScheduleItem TSScheduleItem::copyWithZone() const {
    if (mVariant == Variant::Monitor)
        return *this;
    // The fields are set by hand, so a new one must be added here to reach a Library or
    // Application copy. isBackupNow is not carried over either.
    TSScheduleItem copy(mVariant);
    copy.setScheduleType(scheduleType());
    copy.setScheduleTime(scheduleTime());
    copy.setFrequency(frequency());
    copy.setStatus(status());
    copy.setDestination(destination());
    copy.setUsername(username());
    if (mVariant == Variant::Library)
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
    // setSSL takes the switch as text.
    copy.setSSL(isUseSSL() ? "YES" : "NO");
    copy.setSendLogExtract(sendLogExtract());
    if (mVariant == Variant::Application)
        copy.setNotifyOnFailure(notifyOnFailure());
    copy.setIsAutoSyncEnabled(isAutoSyncEnabled());
    return copy;
}

bool TSScheduleItem::isEqualToScheduleItem(const TSScheduleItem& other) const {
    // This item's variant decides, whatever the other's is.
    return matchesScheduleItem(other, mVariant != Variant::Library);
}

QString TSScheduleItem::scheduledDays() const {
    if (frequency() != 5)
        return frequencyString();
    if (selectedDaysForSchedule().isEmpty())
        return weekdayNames({1, 2, 3, 4, 5}).join(",");
    return weekdayNames(selectedDaysForSchedule()).join(",");
}

// scheduledDays turns to this method only when the frequency is not 5, and this one turns to it
// only for 5, so the two cannot call each other in a circle. Frequency 5 with days {1, 3} gives
// "Monday,Wednesday" from both.
QString TSScheduleItem::frequencyString() const {
    return frequency() == 5 ? scheduledDays() : NorvaneScheduleItem::frequencyString();
}

NorvaneScheduleItem TSScheduleItem::toNorvaneScheduleItem() const {
    // The copy takes the base part alone and leaves mVariant behind. The base is private, so
    // callers cannot make this conversion themselves.
    NorvaneScheduleItem item = *this;
    item.setBackupNow(false);
    return item;
}
