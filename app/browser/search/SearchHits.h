#pragma once

#include "SearchRow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The output of a search run turned into the panel's rows. A classic run lists the whole account
// (bracket lines, names relative to the account root) and the pattern is matched here; an Orka run
// answers hits (attribute lines, account paths) which are matched again, since the server may
// answer more than the pattern. Folders never become rows: a classic folder is recorded as a remote
// directory, an Orka folder ends with "/". Every size learnt is recorded for the restore.
//
// The server is not trusted: a record line that does not parse, or a hit whose path is empty, holds
// an empty, "." or ".." component, a NUL, a line end or a character that was not UTF-8 is left out
// with one trace line, and the lines after it are read on. Rows are handed on in batches as they
// are found, so a long output shows its rows while it is read; a stop ends the reading at the next
// line, and the rows handed on stay.
class SearchHits {
public:
    enum class Kind { Classic, Orka };

    struct Outcome {
        // The server asked to try later; the lines after that one were not read.
        bool tryLater = false;
        bool stopped = false;
        qsizetype rows = 0;
        qsizetype skipped = 0;
        // The paths of the rows, kept only when asked for (the trash search that empties the trash).
        QStringList paths;
    };

    using Batch = std::function<void(const QList<SearchRow>& rows, const QString& folder)>;

    static constexpr qsizetype kBatchRows = 500;
    static const QString kTryLater;

    // Reads the output in order; batch gets the rows found and, for a classic run, the folder of
    // the last line read.
    static Outcome parse(Kind kind, const QString& output, const QString& pattern,
                         const std::atomic<bool>& stop, const Batch& batch, bool keepPaths = false);
    // Why a hit's path cannot be a row; empty when it can.
    static QString refusal(const QString& path, Kind kind);
};
