#pragma once

#include <QString>
#include <QtGlobal>

// The byte and file totals of a run and the engines' kept error text, reset before each run (see
// the progress window's defaults); the run's engines, its output and its end share them.
struct RunTotals {
    // Bytes of the backup set; 0 while the size is being measured.
    quint64 mTotalSize = 0;
    // The current file's bytes so far and its whole size, as the engines' output tells them.
    quint64 mIntermediateSize = 0;
    quint64 mIndividualFileSize = 0;
    int mNumberOfBackup = 0;
    bool mRetryFlag = false;
    // The quota stop is armed: the account's free space did not hold the run's lists.
    bool bNoBackup2GBLimit = false;
    // Each engine's error text, kept for the end-of-run report.
    QString mEngineOneErrorStr;
    QString mEngineTwoErrorStr;
};
