#pragma once

#include "DictionaryFile.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The daemon preference file (configured under DeamonPreferencePath): whether runs go through
// the SSL tunnel, whether a scheduled run shows its progress window, and the bandwidth throttle.
// The application's settings and the daemon's progress window write it; every run reads it.
//
// Reading follows PreferenceFile: a file that cannot be read means the values last read from it,
// never the defaults (no SSL). A change is made under the file's lock on what it holds then, is
// written only when a value differs, and never writes over a file that cannot be read.
class DaemonPreferences {
public:
    static inline const QString kUseSSL = QStringLiteral("SKeyL");
    static inline const QString kShowProgressForScheduledJob = QStringLiteral("ShowProgressForScheduledJob");
    static inline const QString kEnableBandwidthThrottle = QStringLiteral("EnableBandwidthThrottleKey");
    // The two rates read the other way round: this one applies while the machine is in use.
    static inline const QString kBandwidthThrottleWhileInUse = QStringLiteral("BandwidthThrottleForIdleKey");
    static inline const QString kBandwidthThrottleOtherwise = QStringLiteral("BandwidthThrottleKey");

    // The values of one reading; a missing key gives its default.
    class Settings {
    public:
        Settings() = default;
        explicit Settings(const QVariantMap& values) : mValues(values) {}

        bool useSSL() const;
        // None when the user never chose.
        std::optional<bool> showProgressForScheduledJob() const;
        bool isBandwidthThrottleEnabled() const;
        int bandwidthThrottleWhileInUse() const;
        int bandwidthThrottleOtherwise() const;
        // The share of the line a transfer may use: the in-use rate while throttling is on and
        // the machine is in use, the other one otherwise.
        int bandwidthThrottle(bool machineInUse) const;

    private:
        QVariantMap mValues;
    };

    explicit DaemonPreferences(const QString& path);
    static QString path();

    // The reading a run depends on: none when the file cannot be read and never was.
    std::optional<Settings> read() const;
    // A look that decides nothing about a run: the defaults where read() gives none, and it never
    // counts as a reading (see PreferenceFile::look).
    Settings readOrDefaults() const;

    bool setUseSSL(bool on) const;
    bool setShowProgressForScheduledJob(bool show) const;
    // Stores the rate under the key of the in-use rate or of the other one.
    bool setBandwidthThrottle(bool whileInUse, int rate) const;
    // Switches throttling on or off and stores the rate that then applies.
    bool setBandwidthThrottleEnabled(bool enabled, int rate) const;

private:
    bool store(const QVariantMap& changes) const;

    DictionaryFile mFile;
};
