#pragma once

#include "RunSentFiles.h"
#include "RunTotals.h"

#include "Clock.h"

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>

// What the run's output handling keeps over a run: the run's totals, the files the engines sent
// or found in sync, the used quota and the state of the progress figures. The program that owns
// the run lends it, so that its windows, reports and quota checks read the same values.
struct RunOutputState : RunTotals, RunSentFiles {
    // Megabytes used on the account; each full transfer of the run adds its bytes.
    double mUsedQuota = 0;
    // The in-sync total taken at the end of each of engine one's lists.
    double mEngineOnePreviousSizeTemp = 0;
    // In-sync records seen; the window shows only every 200th.
    int mSyncFilesCountTheFly = 0;
    // Rate texts as the tool prints them, the last ten, and the count of samples taken.
    QStringList mTransferSpeedValueArray;
    int transferSpeedAddCounter = 0;
    int indexValueTrans = 0;
    // The elapsed-time timer's start date, set by the engine start that makes the timer; held in
    // UTC, so that the figures of each output line measure from it without a zone lookup.
    QDateTime mElapsedTimerStartDate;
    qint32 mEstimatedTimeRequired = 0;

    // Seconds from the timer's start to now, 0 before it starts.
    double elapsedSeconds() const {
        return mElapsedTimerStartDate.isValid()
                   ? double(mElapsedTimerStartDate.msecsTo(Clock::nowUtc())) / 1000.0
                   : 0.0;
    }
};
