#pragma once

#include "ErrorClassifier.h"

#include <QStringList>

#include <functional>
#include <optional>

// One row of an engine kind's error table: which texts it reads and, per program, what it makes
// of them. The programs read the same rows in the same order; a program whose cell is empty
// passes the row by, so a row that only one program knows costs the other nothing.
struct ErrorRow {
    // What a row's match means for one program and one source of text. A row that does not
    // decide adds its marks and lets the rows below look at the text too.
    struct Action {
        ErrorClassifier::Verdict verdict = {};
        bool decides = true;
        // Set: each line of the text is also read on its own, and the first such row that
        // matches a line names it in the program's logs with this message, "%1" the path between
        // the line's brackets; an empty message or a line without a bracketed path: nothing.
        std::optional<QString> message = std::nullopt;
    };
    struct Cell {
        std::optional<Action> output = std::nullopt;
        std::optional<Action> errorFile = std::nullopt;
    };
    // The rows that stop the run are read first, on the whole text, even when the run was
    // cancelled; those that decide a retry only on the trimmed text before the tool's summary.
    enum class Stage { Stop, Retry };
    // The tool's exit status the row applies to; a running engine's status reads 0.
    enum class Status { Any, Zero };
    // What besides the words the row reads.
    enum class When { Always, UnderMaintenance, EmptyText, AccountRefused };

    // Every one of these words, at least one of these (when any), none of those.
    QStringList all = {};
    QStringList any = {};
    QStringList none = {};
    Status status = Status::Any;
    When when = When::Always;
    Stage stage = Stage::Retry;
    // Indexed by the program's column (RunProfile::errorColumn).
    Cell columns[2] = {};

    // accountRefused is asked only when the words and the rest match.
    bool matches(const QString& text, int status, bool underMaintenance,
                 const std::function<bool()>& accountRefused) const;
    const std::optional<Action>& action(ErrorClassifier::Column column, ErrorClassifier::Source source) const;
};

// The rows of one engine kind, tested from the first; the first deciding row ends the test.
using ErrorTable = std::vector<ErrorRow>;
