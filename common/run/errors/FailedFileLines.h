#pragma once

#include "ErrorClassifier.h"

#include <QString>

#include <optional>

// The lines of an engine's kept error text as the end-of-run report reads them: what a line tells
// in each program's column (its rows below), and the file and reason it names.
class FailedFileLines {
public:
    // What one line told the report.
    struct Marks {
        bool underMaintenance = false;
        bool verificationFailed = false;
        bool failedFile = false;
    };
    struct FailedFile {
        QString path;
        QString reason;
        // "Error: <file> <reason>", as the session log names it.
        QString report() const;
    };

    // How the program's report reads and names the lines.
    struct ReportForm {
        // Traced as the report starts (none when empty), with the whole kept text ("%1"), at its end.
        QString startTrace;
        QString wholeTextTrace;
        QString endTrace;
        // The empty texts of the engines are left out; otherwise engine two's follows a line break.
        bool skipsEmptyTexts = false;
        // A file is named once whatever its lines, after all lines were read; otherwise each line
        // as it is read, in the trace too.
        bool namesEachFileOnce = false;
        // The account under maintenance: the failed files are counted but the run not marked as
        // one with failed transfers.
        bool maintenanceSparesTransferMark = false;
    };

    static const ReportForm& reportForm(ErrorClassifier::Column column);
    static Marks marksOf(const QString& line, ErrorClassifier::Column column);
    // A classic line: the tool's prefix dropped, file and reason around the program's separator;
    // the application names no file of a source that vanished while the run went on.
    static std::optional<FailedFile> classicFile(const QString& line, ErrorClassifier::Column column);
    // An Orka line "IOERROR [<file>], : <reason>", the reason read "Reason:<reason>".
    static std::optional<FailedFile> orkaFile(const QString& line);
    // The text between the first "[" and the last "]"; none when either is missing or the "]"
    // comes first.
    static std::optional<QString> pathInBack(const QString& line);
    // The file of a verification warning, whose upload is kept for a later try.
    static std::optional<QString> verificationFailedPath(const QString& line);
};
