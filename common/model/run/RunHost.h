#pragma once

#include "EngineStart.h"
#include "FileListWalk.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class NorvaneProcessLib;
struct EngineOutputChunk;

// What the run asks of the program that runs it, where the programs differ in kind rather than
// in values: where their files are, what their session logs are, the account values of an engine
// start, the rules of the walk, and what follows an engine's output and end. The daemon's
// controller implements it, as it implements the file-list walk's delegate.
//
// Unless a method says otherwise it is called on the thread that owns the run.
class RunHost {
public:
    // Why the walk left a path out of the lists.
    enum class LeftOut { Excluded, UnreadableFolder, UnlistablePath, Link };

    virtual ~RunHost() = default;
    // The program's path for a key of the configuration's path table; empty for an unknown key.
    virtual QString runFilePath(const QString& key) const = 0;
    // A line of the run's session logs, the user's record of the run.
    virtual void logRunLine(const QString& line) = 0;
    // The run cannot go on: the program stops its engines and ends it as a failure.
    virtual void stopRun() = 0;

    // The rest serves a whole run (TwoEngineRun); a host of the list files alone keeps the
    // defaults, which do nothing and exclude nothing.

    // A line of the program's trace log.
    virtual void traceRunLine(const QString&) {}
    // The account the run backs up to, as its session log names it.
    virtual QString runAccountName() const { return QString(); }

    // --- The walk ---
    // The walk is about to begin: the program's own preparations (exclusion rules, the run's
    // folder). The top-level entries to walk, or none when the run ended before its file list
    // was begun.
    virtual std::optional<QStringList> beginWalk(const QStringList& backupSet) { return backupSet; }
    // Called on the walk's thread, like the three after it: the program answers from state it
    // guards itself.
    virtual FileListWalk::RunState walkState(bool) { return {}; }
    virtual bool excludes(const QString&) { return false; }
    virtual bool excludesFolderItself(const QString&) { return false; }
    virtual void leftOut(const QString&, LeftOut) {}
    // A list was written and handed over.
    virtual void listHandedOver(int, int) {}
    // The engine's first list of the run: the program's checks, then the run's
    // startEngineOnList().
    virtual void startFirstList(int, const QString&) {}
    // No further list is needed for the run to end (the walk itself may still go on); told after
    // the lists written before it.
    virtual void enumerationDone() {}
    // A list could not be written: its files will not be backed up.
    virtual void listNotWritten(int) {}
    // The walk ended; the run has traced the profile's text for the outcome.
    virtual void walkEnded(FileListWalk::Outcome, int, int) {}

    // --- The engines ---
    // The program's own steps of an engine start once its list is in place, and the account
    // values of the start: tool, user, server, tunnel, key, bandwidth and proxy options, cancel
    // file, temporary folder, multiple-computer folder. The run puts the list and error files of
    // its profile in.
    virtual EngineStart prepareEngineStart(int, EngineStart::Way) { return {}; }
    // The password the engines' environment carries, and the proxy's own variables.
    virtual QString enginePassword() const { return QString(); }
    virtual QProcessEnvironment engineProxyEnvironment() const { return {}; }
    // An engine was started.
    virtual void engineStarted(NorvaneProcessLib*) {}
    // A chunk of an engine's output as the run parsed and counted it (an empty chunk too), for
    // the program's logs, file database and window.
    virtual void engineOutput(const EngineOutputChunk&, NorvaneProcessLib*) {}
    // The engine's error text.
    virtual void engineErrorText(const QString&, NorvaneProcessLib*) {}
    // The engine ended (or was never started); the program decides what follows, with the run's
    // afterEngineEnd() where nothing else is due.
    virtual void engineEnded(NorvaneProcessLib*) {}
};
