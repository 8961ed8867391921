#pragma once

#include "NorvaneScheduleItem.h"

// The older record of a scheduled job. No program creates one any more; Schedules archives
// written by older programs may still hold objects of the class "TSScheduleItem", and this
// class decodes them so that SchedulesArchive can hand them on as NorvaneScheduleItem objects
// (toNorvaneScheduleItem).
//
// Three programs wrote the record with three key sets, told apart by the Variant:
//  - Library: the 22 keys of NorvaneScheduleItem without "notifyOnFailure";
//  - Monitor: the 22 keys without "isAutoSyncEnabled" (destination default "MyTessary");
//  - Application: the 22 keys without "norvaneUserName" (destination default "MyTessary").
// Decoding reads the union of the keys (absent keys decode as 0, NO or no object) and takes
// the variant from the keys present (variantOf); encoding writes the variant's 21 keys. The
// variant also decides which switches equality compares and which fields the scheduler's copy
// keeps. The accessors and text forms are those of NorvaneScheduleItem, except scheduledDays,
// which never reads the archive.
class TSScheduleItem : private NorvaneScheduleItem {
public:
    enum class Variant { Library, Monitor, Application };

    explicit TSScheduleItem(Variant variant = Variant::Library);

    Variant variant() const { return mVariant; }

    using NorvaneScheduleItem::destination;
    using NorvaneScheduleItem::displayDesktopNotification;
    using NorvaneScheduleItem::emailids;
    using NorvaneScheduleItem::frequency;
    using NorvaneScheduleItem::isBackupNow;
    using NorvaneScheduleItem::isUseSSL;
    using NorvaneScheduleItem::norvaneUserName;
    using NorvaneScheduleItem::password;
    using NorvaneScheduleItem::processReferenceFile;
    using NorvaneScheduleItem::quotaServername;
    using NorvaneScheduleItem::scheduleTime;
    using NorvaneScheduleItem::scheduleTimeSettings;
    using NorvaneScheduleItem::scheduleType;
    using NorvaneScheduleItem::selectedDaysForSchedule;
    using NorvaneScheduleItem::sendEmailNotification;
    using NorvaneScheduleItem::sendLogExtract;
    using NorvaneScheduleItem::serverName;
    using NorvaneScheduleItem::setBackupNow;
    using NorvaneScheduleItem::setDestination;
    using NorvaneScheduleItem::setDisplayDesktopNotification;
    using NorvaneScheduleItem::setEmailids;
    using NorvaneScheduleItem::setFrequency;
    using NorvaneScheduleItem::setNorvaneUserName;
    using NorvaneScheduleItem::setPassword;
    using NorvaneScheduleItem::setProcessReferenceFile;
    using NorvaneScheduleItem::setQuotaServerName;
    using NorvaneScheduleItem::setScheduleTime;
    using NorvaneScheduleItem::setScheduleTimeSettings;
    using NorvaneScheduleItem::setScheduleType;
    using NorvaneScheduleItem::setSelectedDaysForSchedule;
    using NorvaneScheduleItem::setSendEmailNotification;
    using NorvaneScheduleItem::setSendLogExtract;
    using NorvaneScheduleItem::setServerName;
    using NorvaneScheduleItem::setShouldStartMissedScheduleBackup;
    using NorvaneScheduleItem::setSSL;
    using NorvaneScheduleItem::setStatus;
    using NorvaneScheduleItem::setUserAtServer;
    using NorvaneScheduleItem::setUsername;
    using NorvaneScheduleItem::shouldStartMissedScheduleBackup;
    using NorvaneScheduleItem::status;
    using NorvaneScheduleItem::userAtServer;
    using NorvaneScheduleItem::username;
    // Not a field of the Library variant: never encoded or compared there.
    using NorvaneScheduleItem::notifyOnFailure;
    using NorvaneScheduleItem::setNotifyOnFailure;
    // Not a field of the Monitor variant: never encoded there.
    using NorvaneScheduleItem::isAutoSyncEnabled;
    using NorvaneScheduleItem::setIsAutoSyncEnabled;

    using NorvaneScheduleItem::compareScheduleItems;
    using NorvaneScheduleItem::scheduleTimeString;
    using NorvaneScheduleItem::scheduleTypeString;
    using NorvaneScheduleItem::statusString;

    // The variant's 21 keys in the order they are encoded.
    static const QStringList& archiveKeys(Variant variant);
    // Application when "norvaneUserName" is absent (only that program left it out), Monitor
    // when "notifyOnFailure" is present without "isAutoSyncEnabled", Library otherwise.
    static Variant variantOf(const ArchivedObject& object);

    // The archived object, class chain {"TSScheduleItem", "NSObject"}, with the variant's keys.
    ArchivedObject encodeWithCoder() const;
    // The record from every key of the union, of the variant the keys show.
    static TSScheduleItem initWithCoder(const ArchivedObject& object);

    // The scheduler's copy, a TSScheduleItem of the same variant. Library and Application
    // leave scheduleTimeSettings and the weekday list at their defaults (Library also
    // notifyOnFailure, which it does not have); Monitor copies every field.
    TSScheduleItem copyWithZone() const;
    // As NorvaneScheduleItem::isEqualToScheduleItem; the Library variant leaves
    // notifyOnFailure out.
    bool isEqualToScheduleItem(const TSScheduleItem& other) const;

    // For frequency 5: the listed weekdays' names joined by ",", or "Monday,...,Friday" for an
    // empty list; otherwise frequencyString().
    QString scheduledDays() const;
    QString frequencyString() const;

    // The current record of the same job: every field carried over, isBackupNow off.
    NorvaneScheduleItem toNorvaneScheduleItem() const;

    bool operator==(const TSScheduleItem&) const = default;

private:
    Variant mVariant;
};
