#pragma once

#include <QString>

#include <optional>

// The lines of an engine's kept error text that name a single file: which lines count as a file
// the engine could not send, and the file and reason the session log reports for them.
class FailedFileLines {
public:
    static bool isFailedFileLine(const QString& line);
    // "Error: <file> <reason>" of a classic line: the tool's prefix dropped, file and reason
    // between its quotes.
    static std::optional<QString> classicReport(const QString& line);
    // "Error: <file> Reason:<reason>" of an Orka line "IOERROR [<file>], : <reason>".
    static std::optional<QString> orkaReport(const QString& line);
    // The text between the first "[" and the last "]"; none when either is missing or the "]"
    // comes first.
    static std::optional<QString> pathInBack(const QString& line);
    // The file of a verification warning, whose upload is kept for a later try.
    static std::optional<QString> verificationFailedPath(const QString& line);
};
