#pragma once

#include <QString>

#include <optional>

// How an engine's error text decides the run's next step, for each engine kind: retry the
// engine, end the run, or count the text's failed files at the end. Nothing here acts: the run
// applies what a verdict says.
class ErrorClassifier {
public:
    // Where the text was read: the tool's standard error while it ran, or its error file after it
    // ended. A few rows differ between the two.
    enum class Source { Output, ErrorFile };

    struct Verdict {
        bool retry = false;
        // The run is ended at once.
        bool cleanUp = false;
        // Nothing more is done with the text.
        bool done = false;
        // What the text told of the account and the server.
        bool underMaintenance = false;
        bool serverOutOfMemory = false;
        bool accountMoved = false;
    };

    static Verdict classic(const QString& text, int status, Source source);
    // underMaintenance: an earlier text of the run found the account under maintenance.
    static Verdict orka(const QString& text, int status, Source source, bool underMaintenance);

    // A line of the kept text that names a file the engine could not send.
    static bool isFailedFileLine(const QString& line);
    // The connection to the server was refused or broke off.
    static bool isConnectionLoss(const QString& text);
    // A failed-file line of the kept text as the session log reports it: "Error: <file> <reason>".
    static std::optional<QString> classicFailedFile(const QString& line);
    static std::optional<QString> orkaFailedFile(const QString& line);
};
