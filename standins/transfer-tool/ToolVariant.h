#pragma once

#include <QString>

// Which transfer tool a run stands in for: the classic one (rsync-derived, bracketed columns)
// or the Orka one (attribute records with "--xml-output"). The variant is the name the
// program was started by, never a guess from its options, which the two variants share.
class ToolVariant {
public:
    enum Kind { Classic, Orka };

    // A program name whose file name contains "orka" (any case) is the Orka tool.
    static ToolVariant fromProgramName(const QString& argv0);

    Kind kind() const { return mKind; }
    bool isOrka() const { return mKind == Orka; }
    // The word the tool names itself with in its messages: "rsync" or "nvorka".
    QString selfName() const { return isOrka() ? QStringLiteral("nvorka") : QStringLiteral("rsync"); }

private:
    explicit ToolVariant(Kind kind) : mKind(kind) {}

    Kind mKind;
};
