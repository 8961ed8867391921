#pragma once

#include <QString>

#include <optional>

struct EngineProgressRecord;

// Whether a transfer tool's record of a finished file is possible. The tool's word is all the run
// has of what reached the account, so a record no transfer can have makes its file a failed one:
// a file of a list its engine was not given, a size below zero, more bytes sent than sending the
// file can take, or a record after the tool's own error for the same file in the same start.
class ToolRecordCheck {
public:
    enum class Verdict { Believed, NotListed, NegativeSize, OffsetBeyondSize, AfterError };

    // What the run knows of the record's file beside the record.
    struct Facts {
        // The engine's current list names the file.
        bool listed = true;
        // The file's size on the computer; none when it is no regular file there (a restore's, or
        // one gone since it was listed).
        std::optional<double> fileSize;
        // The tool's error lines of this start of the engine named the file.
        bool namedInError = false;
    };

    static Verdict check(const EngineProgressRecord& record, const Facts& facts);
    // The most bytes sending a file of this size can put on the wire. The tool's count of a
    // file's bytes holds its block headers and checksum too (48 bytes for a 1-byte file), and a
    // block that does not compress grows a little: a sixty-fourth and 4 KiB more is room enough
    // for both, and far below any figure that could only be false.
    static double mostBytesOnWire(double size);
    // Why the run does not believe the record, for the session log; empty for a believed one.
    static QString reason(Verdict verdict);
};
