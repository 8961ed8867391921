#pragma once

#include <QString>

// The two files through which the system steers a running tool: the cancel file
// ("--chk-cancel=", "3" stops the run) and the throttle file ("--bw-file=", a percentage of
// the line speed, "-1" to hold all movement until the value changes). Either may be absent;
// an absent, empty or unreadable file means: go on, unthrottled. Callers re-read them at
// least every 200 ms.
class ControlFiles {
public:
    ControlFiles(const QString& cancelPath, const QString& throttlePath);

    bool cancelRequested() const;
    // The throttle value: -1 pause, 1..99 a share of the line speed in percent, 0 or 100
    // and above (and anything unreadable) unthrottled, reported as 100.
    int throttlePercent() const;
    bool paused() const { return throttlePercent() < 0; }

    // The rate in KiB/s a run starts with: the share of the base rate the throttle file
    // asks for; 0 (no limit) when the base is 0 and the file asks for no share.
    static qint64 rateFor(qint64 baseKBps, int percent);

private:
    static QString firstWord(const QString& path);

    QString mCancelPath;
    QString mThrottlePath;
};
