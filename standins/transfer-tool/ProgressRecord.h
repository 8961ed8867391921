#pragma once

#include <QString>

// One progress line of a transfer, in the classic column form or the Orka attribute form.
// The system takes a line as a progress record only when it is longer than 75 characters, so
// the column form writes its byte counts with 19 digits (leading zeros are harmless to the
// reader) and every record is far above that length whatever the name.
struct ProgressRecord {
    qint64 offset = 0;            // bytes actually sent for this file
    qint64 size = 0;              // the file's size
    qint64 totalTransferred = 0;  // bytes handled by this run so far ("tottrf_sz")
    qint64 totalSize = 0;         // bytes of the whole list ("tot_sz")
    qint64 cumulativeSkipped = 0; // bytes found already on the account ("cum_size")
    int percent = 0;              // 100 exactly once, when the file is complete
    double bytesPerSecond = 0;
    qint64 remainingSeconds = 0;
    QString type; // "FULL", "INCREMENTAL" or "FILE IN SYNC"
    QString name; // the listed path without its leading "/"

    QString columnLine() const;
    QString attributeLine() const;

    // "512.00kB/s", "1.20MB/s", "2.00GB/s": always a number and a four-character unit.
    static QString rateText(double bytesPerSecond);
    // "HH:MM:SS".
    static QString durationText(qint64 seconds);
    // Escapes a value for a double-quoted attribute.
    static QString attributeValue(const QString& text);
};
