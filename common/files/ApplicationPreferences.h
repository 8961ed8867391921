#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The application preference file (configured under ApplicationPreferenceFile): the settings the
// user makes in the application, most of them per account user (his exclusions, the cut-off
// time, automatic sync, the days before a failure notice), a few for the whole machine. The
// application writes it; the daemon reads it at every run and never changes it.
//
// Reading follows PreferenceFile: a file that cannot be read means the values last read from it,
// never the defaults, which would back up everything the user excluded.
class ApplicationPreferences {
public:
    static inline const QString kUserSpecifiedExclusion = QStringLiteral("User specified Exclusion");
    static inline const QString kDefaultExclusion = QStringLiteral("Default Exclusion");
    static inline const QString kPartialFileExclusion = QStringLiteral("Partial File Exclusion");
    static inline const QString kAutomaticSync = QStringLiteral("AutomaticSync");
    static inline const QString kBackupFailTextFieldValue = QStringLiteral("BackupFailTextFieldValue");
    static inline const QString kEnableCutoffTime = QStringLiteral("EnableCutoffTimeKey");
    static inline const QString kCutoffTime = QStringLiteral("CutoffTimeKey");
    static inline const QString kExcludeHiddenFiles = QStringLiteral("enableExcludeHiddenFilesKey");
    // The application stores these two with a blank at the end.
    static inline const QString kDesktopNotification = QStringLiteral("DesktopNotificationKey ");
    static inline const QString kPowerAfterScheduledJob = QStringLiteral("PowerAfterScheduledJob ");
    static inline const QString kSleepWakeupMode = QStringLiteral("SleepWakeupModeKey");
    static inline const QString kShowHiddenFiles = QStringLiteral("ShowHiddenFilesKey ");
    static inline const QString kConnectAfterReboot = QStringLiteral("ConnectAfterRebootKey ");
    static inline const QString kStartMissedScheduleBackup = QStringLiteral("StartMissedScheduleBackupKey");
    static inline const QString kShouldIgnoreCaseInSearch = QStringLiteral("ShouldIgnoreCaseInSearchKey");
    static inline const QString kPrefWindowWidth = QStringLiteral("PrefWindowWidth");
    // The application's copy of the daemon's throttle, and the older place of it (with a blank),
    // read once when the daemon preference file is first made.
    static inline const QString kBandwidthThrottle = QStringLiteral("BandwidthThrottleKey");
    static inline const QString kOlderBandwidthThrottle = QStringLiteral("BandwidthThrottleKey ");

    // One account user's entry.
    class UserSettings {
    public:
        explicit UserSettings(const QVariantMap& values) : mValues(values) {}

        // Path -> chosen (a boolean), as the application keeps them.
        QVariantMap userSpecifiedExclusions() const;
        QVariantMap defaultExclusions() const;
        QVariantMap partialFileExclusions() const;
        bool isAutomaticSyncEnabled() const;
        // 0 when the user never set it.
        int backupFailDays() const;
        bool isCutoffEnabled() const;
        // Invalid when none is set.
        QDateTime cutoffTime() const;

    private:
        QVariantMap mValues;
    };

    // The values of one reading; a missing key gives its default.
    class Settings {
    public:
        Settings() = default;
        explicit Settings(const QVariantMap& values) : mValues(values) {}

        // The whole dictionary, for the size and exclusion helpers that take it as it is stored.
        QVariantMap values() const { return mValues; }
        UserSettings user(const QString& name) const;
        bool excludesHiddenFiles() const;
        // None when the user never chose.
        std::optional<bool> desktopNotification() const;
        std::optional<bool> sleepWakeupMode() const;
        bool powerAfterScheduledJob() const;

    private:
        std::optional<bool> choice(const QString& key) const;

        QVariantMap mValues;
    };

    explicit ApplicationPreferences(const QString& path);

    // The reading a run depends on: none when the file cannot be read and never was.
    std::optional<Settings> read() const;
    // A look that decides nothing about a run: the defaults where read() gives none, and it never
    // counts as a reading (see PreferenceFile::look).
    Settings readOrDefaults() const;

private:
    QString mPath;
};
