#pragma once

#include "NorvaneDaemonController.h"
#include "RecordingWindows.h"
#include "TempRoot.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QCoreApplication;

// A scheduled run in the middle of its transfers, for the tests of its end: a controller with
// its two engines, the account "alice" on "storage.example", the run's flags set as the set-up
// and the writer leave them, and a transfer tool that records each start (its arguments, the
// password it was given, the list it was handed) and then does what the test asked of it: end at
// once, leave an error file, or keep running until it is stopped. Waits of the run are scaled
// down so that a retry or a wait for the writer takes milliseconds.
class RunEndFixture : public ::testing::Test {
protected:
    RunEndFixture();
    ~RunEndFixture() override;

    // The run as the engines find it: lists 0 .. lists - 1 written, the first of each engine
    // handed out, the writer done or not.
    void prepareRun(int lists, bool writerDone);
    QString writeList(int number, const QStringList& paths);
    QString sourceList(int engine) const;

    // What the tool does at its next starts.
    void toolWritesErrors(const QString& text);
    void toolKeepsRunning();
    // The tool runs until releaseTool() and then ends as a successful transfer does.
    void toolWaitsForRelease();
    void releaseTool();
    // The tool's runs on the list file (an engine's source file) wait until it is let go.
    void holdToolOn(const QString& list);
    void letToolGoOn(const QString& list);

    // One entry per start of the tool, oldest first: its arguments, the password variable's value.
    struct ToolStart {
        QStringList arguments;
        QString password;
        QString list;
    };
    // The starts of the run's engines, without the upload of the run's own record, which a
    // run's end may start at any moment after it.
    QList<ToolStart> toolStarts() const;

    // Runs the event loop until done() holds or the time runs out; false then.
    static bool runEventsUntil(const std::function<bool()>& done, int timeoutMs = 15000);
    static void runEventsFor(int milliseconds);

    // The daemon's own tunnel, started as a run starts it, once it listens: the port it holds;
    // empty when it could not listen (or stunnel4 is missing).
    QString startDaemonTunnel();

    QString sessionFile() const;
    static QString daemonSessionLog();
    static QString daemonTrace();
    QString schedulerState() const;
    bool engineRuns(int engine) const;

    QCoreApplication& app;
    TempRoot root;
    // Kept until the controller is gone: its destructor asks for the console user.
    struct ConsoleUser {
        ConsoleUser();
        ~ConsoleUser();
    } consoleUser;
    std::unique_ptr<NorvaneDaemonController> controller;
    // The run's windows, which the controller owns.
    RecordingWindows* windows = nullptr;
};

// How many times the text occurs in the whole text.
int occurrences(const QString& text, const QString& part);
