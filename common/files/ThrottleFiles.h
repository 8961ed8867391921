#pragma once

#include <QString>

#include <optional>

// The files through which a running transfer tool learns how much of the line it may use, and
// whether the user paused it: the throttle value file of the account, "NVThrottleB.txt" beside
// it (the same text, read by the second engine) and "pause.txt" beside the account's Orka value
// file. The daemon keeps them in step with the throttle preferences and the machine's idle
// state; the progress windows of the daemon and of the monitor pause and resume through them.
//
// An Orka account (one with an OrkaUserDetails file) has its value file under
// BandwidthThrottleFilePathForOrka and it holds the share v itself; a classic account's is under
// SchedulerBandwidthThrottleFilePath and holds what the tool leaves free, 100 - v. A paused
// transfer's files hold "-1". Each text is written atomically in a private folder (see
// StateTextFile).
class ThrottleFiles {
public:
    static constexpr int fullRate = 100;
    static inline const QString kPaused = QStringLiteral("-1");

    static bool isOrkaAccount(const QString& user);
    static QString orkaValueFile(const QString& user);
    static QString classicValueFile(const QString& user);
    // The value file of the account's tool.
    static QString valueFileOf(const QString& user);
    // The text the account's tool reads for the share of the line it may use.
    static QString rateText(int share, bool orka);
    // A rate a tool reads, 0 to 100; the pause's "-1" is none.
    static bool isRate(const QString& text);

    explicit ThrottleFiles(const QString& valueFile);

    QString valueFile() const { return mValueFile; }
    bool exists() const;
    QString secondEngineFile() const;
    QString pauseFile() const;

    // The value file's text; none when it is missing or cannot be read.
    std::optional<QString> read() const;
    // Whether the value file and the second engine's copy both hold the text.
    bool holds(const QString& text) const;
    // Writes the text to the value file and the second engine's copy.
    bool write(const QString& text) const;
    // "1" or "0" into the pause file.
    bool writePause(bool paused) const;
    // Whether the pause file holds "1": a user paused the account's transfers and has not
    // resumed them yet, whichever program he did it in.
    bool isPaused() const;

private:
    QString mValueFile;
};
