#pragma once

#include <QString>

class NorvaneProcessLib;
class RunHost;
class RunEnginePair;
class TransferProcessRecord;
struct RunProfile;
struct RunSentFiles;
struct RunState;

// The clean-up steps every run takes, whichever program runs it: stopping its own engines,
// keeping and clearing the record of their processes, and clearing the run's retry state and
// lists. What only one program does at a run's end stays with that program.
class RunCleanup {
public:
    RunCleanup(const RunEnginePair& engines, RunState& state, RunSentFiles& sent, const RunProfile& profile)
        : mEngines(engines), mState(state), mSent(sent), mProfile(profile) {}

    // Asks the engine's child to end, and kills that same child if it has not after a grace
    // time; a child a retry started meanwhile is left alone.
    void stopEngine(NorvaneProcessLib* engine) const;
    // Whether an engine was running when asked.
    bool stopRunningEngines() const;
    // Keeps the process ids of the engines that run now.
    void recordTransferProcesses(const TransferProcessRecord& record) const;
    // Start-up: stops what the record names that still runs one of the profile's own tools.
    void stopLeftOverTransferProcesses(const TransferProcessRecord& record) const;
    // The file the program's own tools watch for a stop; the other program's tools watch another.
    QString cancelFilePath() const;
    // The program's own tools end their transfers; false when the file could not be written.
    bool stopOwnTransfers() const;
    // A run's tools start with no stop asked.
    bool allowOwnTransfers() const;
    void clearRetryState() const;
    // What the engine (engine one when none is named) sent is journaled, and the program that
    // keeps the file list is asked to take it in, with the request of a backup or of a restore.
    void flushRunRecords(NorvaneProcessLib* engine, RunHost& host) const;
    // The byte total and the lists of files the engines told of.
    void clearRunLists() const;

private:
    const RunEnginePair& mEngines;
    RunState& mState;
    RunSentFiles& mSent;
    const RunProfile& mProfile;
};
