#pragma once

#include "KeyedArchive.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One scheduled job: a backup (type 0) or restore (type 1) of one account's backup set at a
// given time, repeated by a frequency code, with its report and notification switches. The
// Schedules archive (SchedulesArchive) holds an array of these; the scheduler windows of the
// monitor and the application, the web-management agent and the daemon write it, and every
// program reads it, so the archive keys, their kinds and the class name recorded in the
// archive ("NorvaneScheduleItem") are a contract between programs.
//
// Frequency codes: 0 once, 1 hourly, 2 daily, 3 weekdays, 4 monthly, 5 the selected weekdays,
// 6 none. Status codes: 0 waiting for its time, 1 in progress, 2 canceled, 3 completed.
// The item only stores its time: moving it on to the next run is the daemon's rule.
//
// The password is kept in the scrambled form of tessaryExtension::encryptedString, and
// readers unscramble it with decryptedString; no text form of the item shows it.
//
// The C++ copy is a plain copy of every field; copyWithZone() is the scheduler's copy, which
// leaves some fields at their defaults.
class NorvaneScheduleItem {
public:
    // The defaults of a new job: a daily backup due now, status 0, destination "My Norvane",
    // both user names "None", every switch off, an empty weekday list.
    NorvaneScheduleItem();

    int scheduleType() const { return mScheduleType; }
    void setScheduleType(int type) { mScheduleType = type; }
    // The time the job is next due (local time). Invalid when an archive held none.
    QDateTime scheduleTime() const { return mScheduleTime; }
    void setScheduleTime(const QDateTime& time) { mScheduleTime = time; }
    int frequency() const { return mFrequency; }
    void setFrequency(int frequency) { mFrequency = frequency; }
    int status() const { return mStatus; }
    void setStatus(int status) { mStatus = status; }
    // Name of the backup destination shown to the user.
    QString destination() const { return mDestination; }
    void setDestination(const QString& destination) { mDestination = destination; }
    // Storage-account user name: sent to the account server, used for the transfer and the
    // daemon's per-user files.
    QString username() const { return mUsername; }
    void setUsername(const QString& username) { mUsername = username; }
    // The name the user logged in with, under which login details are filed.
    QString norvaneUserName() const { return mNorvaneUsername; }
    void setNorvaneUserName(const QString& name) { mNorvaneUsername = name; }
    QString userAtServer() const { return mUserAtServer; }
    void setUserAtServer(const QString& userAtServer) { mUserAtServer = userAtServer; }
    QString serverName() const { return mServerName; }
    void setServerName(const QString& serverName) { mServerName = serverName; }
    // Scrambled (tessaryExtension::encryptedString); never trace it.
    QString password() const { return mPassword; }
    void setPassword(const QString& scrambledPassword) { mPassword = scrambledPassword; }
    // Path of the job's backup-set file (a property-list array of the paths to back up).
    QString processReferenceFile() const { return mProcessReferenceFile; }
    void setProcessReferenceFile(const QString& path) { mProcessReferenceFile = path; }
    // Addresses that receive the job's report, separated by ",".
    QString emailids() const { return mEmailids; }
    void setEmailids(const QString& emailids) { mEmailids = emailids; }
    QString quotaServername() const { return mQuotaServerName; }
    void setQuotaServerName(const QString& serverName) { mQuotaServerName = serverName; }
    bool displayDesktopNotification() const { return mDisplayDesktopNotification; }
    void setDisplayDesktopNotification(bool on) { mDisplayDesktopNotification = on; }
    bool shouldStartMissedScheduleBackup() const { return mShouldStartMissedScheduleBackup; }
    void setShouldStartMissedScheduleBackup(bool on) { mShouldStartMissedScheduleBackup = on; }
    bool sendEmailNotification() const { return mSendEmailNotification; }
    void setSendEmailNotification(bool on) { mSendEmailNotification = on; }
    bool isUseSSL() const { return mIsUseSSL; }
    // The switch is on exactly when the text is "YES".
    void setSSL(const QString& yesOrNo) { mIsUseSSL = yesOrNo == QLatin1String("YES"); }
    // Run-now marker of the scheduler window; never archived.
    bool isBackupNow() const { return mIsBackupNow; }
    void setBackupNow(bool on) { mIsBackupNow = on; }
    // Row of the scheduler window's time-settings list; only stored and copied.
    int scheduleTimeSettings() const { return mScheduleTimeSettings; }
    void setScheduleTimeSettings(int row) { mScheduleTimeSettings = row; }
    // Weekdays of frequency 5: 0 Sunday, 1 Monday ... 6 Saturday.
    QList<int> selectedDaysForSchedule() const { return mSelectedDaysArray; }
    void setSelectedDaysForSchedule(const QList<int>& days) { mSelectedDaysArray = days; }
    bool sendLogExtract() const { return mSendLogExtract; }
    void setSendLogExtract(bool on) { mSendLogExtract = on; }
    bool notifyOnFailure() const { return mNotifyOnFailure; }
    void setNotifyOnFailure(bool on) { mNotifyOnFailure = on; }
    bool isAutoSyncEnabled() const { return mIsAutoSyncEnabled; }
    void setIsAutoSyncEnabled(bool on) { mIsAutoSyncEnabled = on; }

    // The 22 archive keys in the order they are encoded and decoded.
    static const QStringList& archiveKeys();
    // The archived object, class chain {"NorvaneScheduleItem", "NSObject"}. A job without a
    // time stores no "scheduleTime".
    ArchivedObject encodeWithCoder() const;
    // An item from an archived object's fields. An absent key, or a value of the wrong kind,
    // decodes as 0, NO or no object; the time comes back in local time with whole seconds.
    static NorvaneScheduleItem initWithCoder(const ArchivedObject& object);

    // A new item with every field of this one except scheduleTimeSettings, the weekday list
    // and isBackupNow, which keep their defaults (0, empty, NO).
    NorvaneScheduleItem copyWithZone() const;

    // The scheduler's matching rule: same type, status, destination, username, e-mail
    // addresses and the five report switches, and this item's time 0 to 60 seconds (both
    // included) after the other's. Not symmetric. Two items without a time match on time;
    // one without a time matches none with one.
    bool isEqualToScheduleItem(const NorvaneScheduleItem& other) const;
    // True when both statuses are equal.
    bool compareScheduleItems(const NorvaneScheduleItem& other) const;

    // "" for 0, "In progress", "Canceled", "Completed", else "InvalidStatus".
    QString statusString() const;
    // "Once", "Hourly " (with its trailing blank), "Daily", "Weekdays", "Monthly", the weekday
    // names of scheduledDays() for 5, else "None".
    QString frequencyString() const;
    // "Backup", "Restore", or a null string for any other type.
    QString scheduleTypeString() const;
    // The time as "%a %b %d %Y %I:%M:%S %p" in the C locale; empty without a time.
    QString scheduleTimeString() const;
    // For frequency 5: the names of the listed weekdays joined by ","; with an empty list,
    // the weekdays of every archived job of the same username (Monday to Friday for a job
    // with an empty list), or "None" when no archived job has this username. For other
    // frequencies: frequencyString().
    QString scheduledDays() const;

    // True when the configured ApplicationName is "Norvane for Mac".
    static bool isNorvaneApplication();
    static QString applicationName();
    // The configured path of the Schedules archive (SchedulerSettingsFile).
    static QString pathForApplicationFile();

    // The English names of the days 0..6 in list order; other values are left out.
    static QStringList weekdayNames(const QList<int>& days);

    // Every field equal, isBackupNow included (unlike isEqualToScheduleItem).
    bool operator==(const NorvaneScheduleItem&) const = default;

protected:
    ArchivedObject encodeKeys(const QStringList& keys, const QStringList& classes) const;
    // Reads every key of archiveKeys() through its setter.
    void decodeKeys(const QVariantMap& fields);
    bool matchesScheduleItem(const NorvaneScheduleItem& other, bool compareNotifyOnFailure) const;

private:
    int mScheduleType = 0;
    QDateTime mScheduleTime;
    int mFrequency = 0;
    int mStatus = 0;
    QString mDestination;
    QString mUsername;
    QString mNorvaneUsername;
    QString mUserAtServer;
    QString mServerName;
    QString mPassword;
    QString mProcessReferenceFile;
    QString mEmailids;
    QString mQuotaServerName;
    bool mDisplayDesktopNotification = false;
    bool mShouldStartMissedScheduleBackup = false;
    bool mSendEmailNotification = false;
    bool mIsUseSSL = false;
    bool mIsBackupNow = false;
    int mScheduleTimeSettings = 0;
    QList<int> mSelectedDaysArray;
    bool mSendLogExtract = false;
    bool mNotifyOnFailure = false;
    bool mIsAutoSyncEnabled = false;
};
