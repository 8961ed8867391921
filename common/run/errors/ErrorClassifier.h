#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct ErrorRow;

// How an engine's error text decides the run's next step: retry the engine, end the run, or
// count the text's failed files at the end. The engine kind's table says which texts matter and
// each program's column what they mean there; nothing here acts: the run applies the verdict.
class ErrorClassifier {
public:
    // Where the text was read: the tool's standard error while it ran, or its error file after it
    // ended. A few rows differ between the two.
    enum class Source { Output, ErrorFile };
    // The program whose column of the table is read.
    enum class Column { Daemon, Application };

    struct Input {
        // As the tool wrote it.
        QString text;
        // The tool's exit status; a running engine's reads 0.
        int status = 0;
        Source source = Source::Output;
        // An earlier text of the run found the account under maintenance.
        bool underMaintenance = false;
        // Only the rows that stop the run at any time are read for a cancelled run.
        bool runCancelled = false;
        // Asked only where the table reads it: the text told of a cancelled or expired account,
        // which the program has dealt with.
        std::function<bool()> accountRefused = [] { return false; };
    };

    struct Verdict {
        bool retry = false;
        // The run is ended at once.
        bool cleanUp = false;
        // Nothing more is done with the text: neither kept nor traced.
        bool done = false;
        // What the text told of the account, the server and the local disk.
        bool underMaintenance = false;
        bool serverOutOfMemory = false;
        bool accountMoved = false;
        bool noSpaceLeft = false;
        // The account's encryption key did not match: the run ends at the engine's end.
        bool encryptionFailed = false;
        // The account's quota is full: nothing is retried any more.
        bool quotaReached = false;
        // The list writer hands out nothing more and both engines stop now.
        bool stopEngines = false;
        // Neither engine is retried for what came before.
        bool clearRetries = false;
        // What the program writes to its logs about the text's lines.
        QStringList messages = {};
    };

    // The rows that stop the run read the whole text; the others only what came before the
    // summaryKey (when not empty), and nothing of a cancelled run's text or a blank one.
    static Verdict classify(const std::vector<ErrorRow>& table, Column column, const Input& input,
                            const QString& summaryKey);
    // The part of the text before the tool's summary of failed files, which alone decides; the
    // whole text when the key is empty or the summary is not there.
    static QString beforeSummary(const QString& text, const QString& summaryKey);
    // The text without line feeds at either end, then without carriage returns at either end.
    static QString trimmed(const QString& text);

    // The connection to the server was refused or broke off.
    static bool isConnectionLoss(const QString& text);
};
