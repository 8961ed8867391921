#pragma once

#include "ErrorClassifier.h"

#include <QString>

class NorvaneProcessLib;
class RunErrorHost;

// One error text of an engine, from its standard error while it runs or from its error file after
// it ended: classified by the kind's table in the program's column, applied to the run, and kept
// for the end-of-run report.
class EngineErrorText {
public:
    explicit EngineErrorText(RunErrorHost& host) : mHost(host) {}

    void fromOutput(const QString& text, NorvaneProcessLib* engine);
    // Nothing happens when the file is missing or empty.
    void fromErrorFile(NorvaneProcessLib* engine);
    // Keeps a text of the engine for the report as it is.
    void keep(const QString& text, NorvaneProcessLib* engine);

private:
    void trace(const QString& line, int engine, const QString& text);
    void handle(const QString& text, NorvaneProcessLib* engine, ErrorClassifier::Source source);
    ErrorClassifier::Verdict verdictFor(NorvaneProcessLib* engine, const QString& text,
                                        ErrorClassifier::Source source);
    void writeMessages(const QStringList& messages);
    void applyRetry(int engine, const QString& working, ErrorClassifier::Source source);
    QString& keptText(int engine);
    static QString engineName(int engine);

    RunErrorHost& mHost;
};
