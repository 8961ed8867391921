#pragma once

#include <QString>

#include <optional>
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

    struct Verdict {
        bool retry = false;
        // The run is ended at once.
        bool cleanUp = false;
        // Nothing more is done with the text.
        bool done = false;
        // What the text told of the account, the server and the local disk.
        bool underMaintenance = false;
        bool serverOutOfMemory = false;
        bool accountMoved = false;
        bool noSpaceLeft = false;
        // Neither engine is retried for what came before.
        bool clearRetries = false;
    };

    // underMaintenance: an earlier text of the run found the account under maintenance.
    static Verdict classify(const std::vector<ErrorRow>& table, Column column, const QString& text,
                            int status, Source source, bool underMaintenance);
    // The part of the text before the tool's summary of failed files, which alone decides; the
    // whole text when the key is empty or the summary is not there.
    static QString beforeSummary(const QString& text, const QString& summaryKey);

    // The connection to the server was refused or broke off.
    static bool isConnectionLoss(const QString& text);
};
