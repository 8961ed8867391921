#pragma once

#include "EngineStart.h"
#include "FileListWalk.h"
#include "RunFileHost.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class NorvaneProcessLib;
struct EngineOutputChunk;

// What a whole run (TwoEngineRun) asks of the program that runs it, beyond its list files, where
// the programs differ in kind rather than in values: their traces, the account values of an
// engine start, the rules of the walk, and what follows an engine's output and end. Nothing has a
// default: a host that drives a run must say what each step does, so that none is left out
// unnoticed (an engine that is never started, an end that is never handled).
//
// Unless a method says otherwise it is called on the thread that owns the run.
class RunHost : public RunFileHost {
public:
    // Why the walk left a path out of the lists.
    enum class LeftOut { Excluded, UnreadableFolder, UnlistablePath, Link, SpecialFile };

    // A line of the program's trace log.
    virtual void traceRunLine(const QString& line) = 0;
    // The account the run backs up to, as its session log names it.
    virtual QString runAccountName() const = 0;

    // --- The walk ---
    // The walk is about to begin: the program's own preparations (exclusion rules, the run's
    // folder). The top-level entries to walk, or none when the run ended before its file list
    // was begun.
    virtual std::optional<QStringList> beginWalk(const QStringList& backupSet) = 0;
    // Called on the walk's thread, like the three after it: the program answers from state it
    // guards itself.
    virtual FileListWalk::RunState walkState(bool withQuota) = 0;
    virtual bool excludes(const QString& path) = 0;
    virtual bool excludesFolderItself(const QString& path) = 0;
    virtual void leftOut(const QString& path, LeftOut why) = 0;
    // A list was written and handed over.
    virtual void listHandedOver(int engine, int fileCount) = 0;
    // The engine's first list of the run: the program's checks, then the run's
    // startEngineOnList().
    virtual void startFirstList(int engine, const QString& listPath) = 0;
    // No further list is needed for the run to end (the walk itself may still go on); told after
    // the lists written before it.
    virtual void enumerationDone() = 0;
    // A list could not be written: its files will not be backed up.
    virtual void listNotWritten(int files) = 0;
    // The walk ended; the run has traced the profile's text for the outcome.
    virtual void walkEnded(FileListWalk::Outcome outcome, int fileCount, int listsWritten) = 0;

    // --- The pause ---
    // The share of the line, 0 to 100, the engines may use now, as the program's throttle
    // settings and the machine's idle state give it.
    virtual int throttleShare() const = 0;
    // The run starts unpaused: the program forgets any pause it holds (the rate it kept for a
    // resume among it) and its windows and pause file show none. The run then gives the throttle
    // file the rate in force.
    virtual void liftPause() = 0;

    // --- The engines ---
    // The program's own steps of an engine start once its list is in place, and the account
    // values of the start: tool, user, server, tunnel, key, bandwidth and proxy options, cancel
    // file, temporary folder, multiple-computer folder. The run puts the list and error files of
    // its profile in.
    virtual EngineStart prepareEngineStart(int engine, EngineStart::Way way) = 0;
    // The password the engines' environment carries, and the proxy's own variables.
    virtual QString enginePassword() const = 0;
    virtual QProcessEnvironment engineProxyEnvironment() const = 0;
    // An engine was started.
    virtual void engineStarted(NorvaneProcessLib* engine) = 0;
    // A chunk of an engine's output as the run parsed and counted it (an empty chunk too), for
    // the program's logs, file database and window.
    virtual void engineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) = 0;
    // The engine's error text.
    virtual void engineErrorText(const QString& text, NorvaneProcessLib* engine) = 0;
    // The engine ended (or was never started); the program decides what follows, with the run's
    // afterEngineEnd() where nothing else is due.
    virtual void engineEnded(NorvaneProcessLib* engine) = 0;

    // --- The run's records ---
    // The engine's pending records of the files it sent go into the program's file-list journal.
    virtual void flushEngineRecords(NorvaneProcessLib* engine) = 0;
    // The program that keeps the file list is asked to take the change (the request's code).
    virtual void requestFileListUpdate(const QString& code) = 0;
};
